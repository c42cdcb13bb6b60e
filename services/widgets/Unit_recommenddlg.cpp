/*
 * Builds a fixed-size, non-modal dialog that stays on top and presents another product: a picture,
 * a bold title, a description, a system line, a clickable web picture and a Close button, each
 * placed at fixed pixel positions. The web picture's click goes through Image3Click to the shared
 * outside links, asking for the language index only at that moment. The language controller is
 * created last, once every child widget exists and carries its object name.
 */
#include "services/widgets/Unit_recommenddlg.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "services/widgets/clickable_image.h"
#include "services/widgets/svg_picture.h"
#include "settings/translatable_lists.h"

namespace calvora::services::widgets {
namespace {

constexpr int kWidth = 501;
constexpr int kHeight = 198;

// Draws the named SVG at exactly the label's size, scaled by the parent's device pixel ratio. For
// example, a 96×96 place at ratio 2 gets a 192×192 pixmap, so the label stays sharp. The label is
// returned so that a caller can keep using it.
QLabel* picture(QWidget* parent, QLabel* label, const char* name, const QString& svg, QRect place) {
    label->setObjectName(QLatin1String(name));
    label->setGeometry(place);
    label->setPixmap(svgPicture(svg, place.size(), parent->devicePixelRatioF()));
    return label;
}

}  // namespace

TfrmRecommendDlg::TfrmRecommendDlg(settings::LanguageManager& languages, links::OutsideLinks& links,
                                   std::function<int()> languageIndex, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_links(links),
      m_languageIndex(std::move(languageIndex)) {
    setObjectName(QStringLiteral("frmRecommendDlg"));
    setWindowTitle(QStringLiteral("Product"));
    // The size is fixed because every child below is placed at absolute coordinates within this
    // 501×198 area and nothing lays them out again.
    setFixedSize(kWidth, kHeight);
    setModal(false);

    picture(this, new QLabel(this), "Image1", QStringLiteral("shredder"), QRect(14, 12, 96, 96));

    auto* name = new QLabel(QStringLiteral("DORV File Shredder"), this);
    name->setObjectName(QStringLiteral("Label1"));
    QFont bold = name->font();
    bold.setBold(true);
    bold.setPixelSize(15);
    name->setFont(bold);
    QPalette navy = name->palette();
    navy.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
    name->setPalette(navy);
    name->setGeometry(124, 10, 360, 22);

    auto* description = new QLabel(
        QStringLiteral("This software will protect your privacy by wiping out\n"
                       "files and folders in a way that they cannot be recovered by any method.\n"
                       "All files will be overwritten several times with selectable patterns "
                       "before deletion. "),
        this);
    description->setObjectName(QStringLiteral("Label2"));
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    description->setGeometry(124, 36, 366, 76);

    picture(this, new QLabel(this), "Image2", QStringLiteral("os-desktop"),
            QRect(124, 118, 24, 24));
    auto* systems =
        new QLabel(QStringLiteral("OS: Windows 8.1,  8,  7,  XP,  Vista ... etc"), this);
    systems->setObjectName(QStringLiteral("Label6"));
    systems->setGeometry(154, 120, 336, 20);

    auto* web = new ClickableImage(this);
    picture(this, web, "Image3", QStringLiteral("web-link"), QRect(18, 118, 88, 24));
    web->setToolTip(QStringLiteral("Visit the website ..."));
    // The lambda goes through Image3Click, so a direct call to that public method and a click
    // behave the same.
    connect(web, &ClickableImage::clicked, this, [this] { Image3Click(); });

    auto* separator = new QFrame(this);
    separator->setObjectName(QStringLiteral("Bevel1"));
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    // The width leaves 8 pixels on each side: 501 − 16 = 485.
    separator->setGeometry(8, 150, kWidth - 16, 4);

    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    // Puts the button's right edge at 403 + 86 = 489, which leaves a 12 pixel margin from the
    // right side.
    close->setGeometry(kWidth - 98, 160, 86, 28);
    connect(close, &QPushButton::clicked, this, [this] { btnCloseClick(); });

    // The controller is given the finished dialog, so it has to come after every labelled child
    // above.
    m_languageController = std::make_unique<settings::widgets::TDKLanguageController>(
        *this, languages, settings::frmRecommendDlgTranslatables());
}

TfrmRecommendDlg::~TfrmRecommendDlg() = default;

void TfrmRecommendDlg::Image3Click() {
    // The index is read on each click rather than at construction, so it follows the language box
    // as it is when the user clicks.
    m_links.Image3Click(m_languageIndex());
}

void TfrmRecommendDlg::btnCloseClick() {
    // close() only hides the dialog, because no delete-on-close attribute is set. The owner can
    // therefore show it again.
    close();
}

}  // namespace calvora::services::widgets
