/*
 * Puts the window's own skin on and takes it off again. With the skin on, the window gets the
 * skin's paints plus a colour style sheet whose @name placeholders are filled from the skin's
 * colour table. With the skin off, it gets the desktop's paints and no sheet. TSkinData applies
 * the desktop paints on construction and, while the skin is off, applies them again whenever the
 * window's palette changes, so a desktop colour change reaches the marked widgets.
 */
#include "window/skin.h"

#include <QColor>
#include <QEvent>
#include <QRegularExpression>
#include <QWidget>
#include <utility>

#include "window/skin_colours.h"
#include "window/window_paints.h"

namespace calvora::window {
namespace {

// The skin's colours under the names the style sheet uses.
constexpr std::pair<const char*, QRgb> kSheetColours[] = {
    {"white", skin::kWhite},
    {"clientGround", skin::kClientGround},
    {"bottomGround", skin::kBottomGround},
    {"paleGround", skin::kPaleGround},
    {"quietGround", skin::kQuietGround},
    {"pressedGround", skin::kPressedGround},
    {"buttonShade", skin::kButtonShade},
    {"hoverShade", skin::kHoverShade},
    {"frame", skin::kFrame},
    {"pageFrame", skin::kPageFrame},
    {"fieldFrame", skin::kFieldFrame},
    {"buttonFrame", skin::kButtonFrame},
    {"disabledFrame", skin::kDisabledFrame},
    {"buttonText", skin::kButtonText},
    {"headerBlue", skin::kHeaderBlue},
    {"accentBlue", skin::kAccentBlue},
    {"chunkLight", skin::kChunkLight},
    {"checkText", skin::kCheckText},
    {"disabledText", skin::kDisabledText},
    {"gold", skin::kGold},
};

// Replaces every "@name" by the colour of that name.
QString withColours(QString sheet) {
    // Static so the pattern is compiled once; a name is letters only, so "@white;" yields "white".
    static const QRegularExpression name(QStringLiteral("@([A-Za-z]+)"));
    QString filled;
    qsizetype done = 0;
    // Copies the text between matches unchanged and appends each match's replacement, so the sheet
    // is rebuilt piece by piece from done onward.
    for (const QRegularExpressionMatch& match : name.globalMatch(sheet)) {
        filled += sheet.mid(done, match.capturedStart() - done);
        QString colour = match.captured();
        // An unknown name keeps its "@name" text as it stands; a known one becomes a "#rrggbb"
        // string from QColor::name().
        for (const auto& [key, rgb] : kSheetColours) {
            if (match.captured(1) == QLatin1String(key)) {
                colour = QColor(rgb).name();
            }
        }
        filled += colour;
        done = match.capturedEnd();
    }
    // Appends the tail after the last match, or the whole sheet when it holds no placeholder.
    return filled + sheet.mid(done);
}

}  // namespace

TSkinData::TSkinData(QWidget& window) : m_window(window) {
    applyPaints(m_window, false);
    // The filter watches palette changes on the window itself; see eventFilter.
    m_window.installEventFilter(this);
}

void TSkinData::setActive(bool active) {
    m_active = active;
    // The style sheet goes on after the colours, which it keeps for its own rules, and comes off
    // before the desktop's are given back.
    if (active) {
        applyPaints(m_window, true);
        m_window.setStyleSheet(styleSheet());
    } else {
        m_window.setStyleSheet(QString());
        applyPaints(m_window, false);
    }
}

bool TSkinData::eventFilter(QObject* watched, QEvent* event) {
    // While the skin is on, the style sheet and the skin's paints decide the colours, so a palette
    // change is left alone.
    if (watched == &m_window && event->type() == QEvent::PaletteChange && !m_active) {
        applyPaints(m_window, false);
    }
    // Never consumes the event, so the window still handles the palette change itself.
    return false;
}

QString TSkinData::styleSheet() {
    // Calm blues with the banner's gold as the one accent; the pages stay white so that the
    // report and the texts read as before.
    return withColours(QStringLiteral(R"(
#panClient { background: @clientGround; }
#PageControl > QWidget { background: @white; border: 1px solid @pageFrame; border-radius: 5px; }
#panBottom { background: @bottomGround; }
QPushButton {
    color: @buttonText; padding: 3px 10px;
    border: 1px solid @buttonFrame; border-radius: 4px;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @white, stop:1 @buttonShade);
}
QPushButton:hover { border-color: @gold;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @white, stop:1 @hoverShade); }
QPushButton:pressed { background: @pressedGround; }
QPushButton:disabled { color: @disabledText; border-color: @disabledFrame; background: @quietGround; }
QComboBox, QLineEdit {
    border: 1px solid @fieldFrame; border-radius: 3px; padding: 1px 4px; background: @white;
    selection-background-color: @accentBlue;
}
QComboBox:focus, QLineEdit:focus { border-color: @accentBlue; }
QComboBox::drop-down { border-left: 1px solid @pageFrame; width: 16px; }
QGroupBox { border: 1px solid @frame; border-radius: 5px; margin-top: 8px; padding-top: 6px;
            color: @headerBlue; font-weight: bold; }
QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; }
QGroupBox QCheckBox { font-weight: normal; }
QCheckBox { color: @checkText; }
QProgressBar { border: 1px solid @fieldFrame; border-radius: 4px; background: @quietGround;
               text-align: center; color: @buttonText; }
QProgressBar::chunk { border-radius: 3px;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @chunkLight, stop:1 @accentBlue); }
QPlainTextEdit { border: 1px solid @frame; border-radius: 3px; background: @paleGround; }
)"));
}

}  // namespace calvora::window
