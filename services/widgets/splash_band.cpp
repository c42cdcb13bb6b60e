/*
 * Paints a splash band as a diagonal blue gradient with the band SVG stretched over the whole
 * widget.
 */
#include "services/widgets/splash_band.h"

#include <QLinearGradient>
#include <QPainter>
#include <QSvgRenderer>

namespace calvora::services::widgets {

SplashBand::SplashBand(QWidget* parent) : QWidget(parent) {}

void SplashBand::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The gradient runs from the top-left corner to the bottom-right corner.
    QLinearGradient gradient(0, 0, width(), height());
    gradient.setColorAt(0.0, QColor(0x1f, 0x4f, 0x86));
    gradient.setColorAt(1.0, QColor(0x3b, 0x82, 0xc4));
    painter.fillRect(rect(), gradient);
    QSvgRenderer picture(QStringLiteral(":/services/splash-band.svg"));
    // Ignoring the aspect ratio makes the picture fill the band exactly, at whatever width it is
    // given.
    picture.setAspectRatioMode(Qt::IgnoreAspectRatio);
    picture.render(&painter, QRectF(rect()));
}

}  // namespace calvora::services::widgets
