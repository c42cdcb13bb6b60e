/*
 * Builds and shows the frameless start-up splash: two gradient bands, the logo and emblem
 * pictures, the version line and the rights notice, painted over a white rounded panel. The
 * version text is stored at construction and put into its label in showEvent. showAndPaint centres
 * the window, shows it, waits until the window system has exposed it, then repaints synchronously,
 * because no event loop runs until the main window exists. runSplashStartupStep reads the stored
 * choice and creates the splash only when it is on, handing ownership to the caller.
 */
#include "services/widgets/Unit_splash.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include "services/startup/splash_choice.h"
#include "services/widgets/splash_band.h"
#include "services/widgets/svg_picture.h"

namespace calvora::services::widgets {
namespace {

constexpr int kWidth = 372;
constexpr int kHeight = 196;
// Both bands use this height, so the bottom band starts at 196 − 2 − 41 = 153.
constexpr int kBandHeight = 41;
constexpr int kEdge = 2;  // the white panel's rounded inner edge
// How long the splash waits for the window system to put it on the screen.
constexpr int kExposeWaitMs = 2000;

// Every text is bold, and italic is optional. adjustSize runs after move so that the label's width
// fits its text, because the later positioning reads that width.
QLabel* textLabel(QWidget* parent, const char* name, const QString& text, QPoint at, int pixelSize,
                  bool italic, const QColor& colour) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(true);
    font.setItalic(italic);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->move(at);
    label->adjustSize();
    return label;
}

QLabel* pictureLabel(QWidget* parent, const char* name, const QString& picture, QRect place) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(place);
    label->setPixmap(svgPicture(picture, place.size(), parent->devicePixelRatioF()));
    return label;
}

}  // namespace

TfrmSplash::TfrmSplash(QString fileVersionText, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_fileVersionText(std::move(fileVersionText)) {
    setObjectName(QStringLiteral("frmSplash"));
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(false);

    auto* top = new SplashBand(this);
    top->setObjectName(QStringLiteral("ImageTop"));
    // The bands are inset by kEdge on every side, so they are 372 − 4 = 368 pixels wide and leave
    // the panel's rounded border visible.
    top->setGeometry(kEdge, kEdge, kWidth - 2 * kEdge, kBandHeight);
    auto* bottom = new SplashBand(this);
    bottom->setObjectName(QStringLiteral("ImageBottom"));
    bottom->setGeometry(kEdge, kHeight - kEdge - kBandHeight, kWidth - 2 * kEdge, kBandHeight);

    pictureLabel(this, "ImageLogo", QStringLiteral("calvora-logo"), QRect(8, 46, 250, 50));
    pictureLabel(this, "ImageEmblem", QStringLiteral("calvora-emblem"), QRect(262, 48, 100, 100));

    auto* separator = new QFrame(this);
    separator->setObjectName(QStringLiteral("Bevel1"));
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    separator->setGeometry(12, 98, 244, 4);

    const QColor navy(0x1f, 0x2f, 0x56);
    auto* version =
        textLabel(this, "lblVersion", QStringLiteral("Version:"), QPoint(14, 108), 13, true, navy);
    // Placed 6 pixels after the measured "Version:" label. It starts empty because FormShow fills
    // it when the window is shown.
    m_lblProgVers = textLabel(this, "lblProgVers", QString(),
                              QPoint(version->x() + version->width() + 6, 108), 13, true, navy);
    // Keeps room for the version number before FormShow has set any text.
    m_lblProgVers->setMinimumWidth(120);
    textLabel(this, "lblRights", QStringLiteral("Free software. All rights reserved."),
              QPoint(14, 130), 11, false, QColor(0xc0, 0x1c, 0x1c));

    auto* web = textLabel(bottom, "lblWeb", QStringLiteral("www.calvora.example"), QPoint(0, 0), 12,
                          false, Qt::white);
    // Centres the address inside the bottom band: (368 − label width) / 2 across, and the same sum
    // on the band height down.
    web->move((bottom->width() - web->width()) / 2, (kBandHeight - web->height()) / 2);

    auto* welcome = textLabel(top, "lblWelcome", QStringLiteral(" Calvora"), QPoint(8, 8), 16,
                              false, Qt::white);
    welcome->hide();
}

void TfrmSplash::FormShow() {
    m_lblProgVers->setText(m_fileVersionText);
    // Without adjustSize the label would keep the width it had while empty, and a longer version
    // string would be cut off.
    m_lblProgVers->adjustSize();
}

void TfrmSplash::showEvent(QShowEvent* event) {
    FormShow();
    QWidget::showEvent(event);
}

void TfrmSplash::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The grey fill shows only in the corners outside the rounded rectangle, which is drawn over
    // it.
    painter.fillRect(rect(), QColor(0xd5, 0xdb, 0xe3));
    painter.setPen(QPen(QColor(0xb8, 0xc1, 0xcc), 1));
    painter.setBrush(Qt::white);
    // Insetting by half a pixel centres the 1-pixel pen on whole pixels, so the border stays crisp
    // under antialiasing.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

void TfrmSplash::centreOnDesktop() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // availableGeometry leaves out task bars and docks. With no primary screen, the window
        // keeps its position.
        move(screen->availableGeometry().center() - rect().center());
    }
}

void TfrmSplash::waitUntilExposed() {
    QElapsedTimer waited;
    waited.start();
    // Stops at whichever comes first: no native window, the window is exposed, or 2000 ms have
    // passed. After a timeout the splash is painted anyway.
    while (windowHandle() != nullptr && !windowHandle()->isExposed() &&
           waited.elapsed() < kExposeWaitMs) {
        // User input is left queued, so no click reaches any window during the wait. The 5 ms
        // sleep keeps the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(5);
    }
}

void TfrmSplash::showAndPaint() {
    centreOnDesktop();
    show();
    raise();
    // A window manager maps the window only after it has framed it; a paint before that
    // reaches no screen, and nothing paints again during the wait that follows.
    waitUntilExposed();
    // repaint paints at once instead of scheduling a paint, so the picture exists before control
    // returns.
    repaint();
    // Hands the painted picture to the window system; no input is handled here.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

SplashStartup runSplashStartupStep(platform::SpecialFolders& folders, platform::FolderTree& tree,
                                   platform::Profile& profile, const QString& fileVersionText) {
    const startup::SplashChoice choice = startup::readSplashChoice(folders, tree, profile);
    // The config folder is returned whether or not a splash is shown. The splash pointer stays
    // null when the choice is off.
    SplashStartup result{choice.configFolder, nullptr};
    if (choice.showSplash) {
        result.splash = std::make_unique<TfrmSplash>(fileVersionText);
        result.splash->showAndPaint();
    }
    return result;
}

}  // namespace calvora::services::widgets
