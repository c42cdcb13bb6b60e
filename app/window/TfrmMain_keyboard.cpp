// The main window for the keyboard and for screen readers: the order of Tab, the texts that
// act on Enter, and the names the fields are announced by.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>

#include "controls/dorvflashinglabel.h"
#include "controls/dorvlabel.h"
#include "drives/Tdorvdrivescombox.h"
#include "window/TfrmMain.h"
#include "window/accessibility.h"
#include "window/pictures.h"

namespace calvora::window {

void TfrmMain::setUpKeyboardUse() {
    nameFieldsAfterCaptions();
    makeLink(*findChild<QLabel*>(QStringLiteral("Label7")), [this] { Label7Click(); });
    makeLink(*findChild<QLabel*>(QStringLiteral("dorvurl1")),
             [this] { openLink(services::OutsideLink::dorvurl1); });
    makeLink(*m_lblrecflshng, [this] { lblrecflshngClick(); });
    orderTabChain();
}

void TfrmMain::nameFieldsAfterCaptions() {
    const std::pair<QWidget*, const char*> shadowCaptions[] = {
        {m_DriveBox, "lbld"},
        {m_VolumeLabel, "lblvl"},
        {m_FileSystem, "lblfs"},
        {m_cbLanguage, "lblpl"},
    };
    for (const auto& [field, caption] : shadowCaptions) {
        nameAfterCaption(*field, *findChild<controls::Tdorvlabel*>(QString::fromLatin1(caption)));
    }
    const std::pair<QWidget*, const char*> plainCaptions[] = {
        {m_PBar, "Label4"},
        {m_Log, "Label5"},
        {findChild<TClickImage*>(QStringLiteral("Image2")), "lbllike"},
    };
    for (const auto& [field, caption] : plainCaptions) {
        nameAfterCaption(*field, *findChild<QLabel*>(QString::fromLatin1(caption)));
    }
}

void TfrmMain::orderTabChain() {
    // The navigation first, then the page on show, then the bottom bar and the update picture:
    // the order of reading, with the bar that leads everywhere at the start.
    QList<QWidget*> areas[4];
    QWidget* const order[4] = {m_panLeft, m_panClient, m_panBottom, m_panTop};
    for (QWidget* widget = nextInFocusChain(); widget != this;
         widget = widget->nextInFocusChain()) {
        if (!(widget->focusPolicy() & Qt::TabFocus) || widget->focusProxy() != nullptr) {
            continue;
        }
        for (int area = 0; area < 4; ++area) {
            if (order[area]->isAncestorOf(widget)) {
                areas[area] += widget;
                break;
            }
        }
    }
    const QList<QWidget*> chain = areas[0] + areas[1] + areas[2] + areas[3];
    for (qsizetype i = 1; i < chain.size(); ++i) {
        setTabOrder(chain[i - 1], chain[i]);
    }
}

}  // namespace calvora::window
