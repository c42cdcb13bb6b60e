/*
 * Renders an SVG from the application resources into a transparent pixmap sized for the screen's
 * pixel density.
 */
#include "services/widgets/svg_picture.h"

#include <QPainter>
#include <QSvgRenderer>

namespace calvora::services::widgets {

QPixmap svgPicture(const QString& name, QSize size, qreal devicePixelRatio) {
    QSvgRenderer renderer(QStringLiteral(":/services/%1.svg").arg(name));
    if (!renderer.isValid()) {
        return {};
    }
    // Device pixels are the logical size times the ratio, so 24×24 at 1.5 gives 36×36.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    // Makes the pixmap lay out at its logical size while keeping its extra pixels.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

}  // namespace calvora::services::widgets
