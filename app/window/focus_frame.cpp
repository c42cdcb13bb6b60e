/*
 * Draws a keyboard focus outline. It is a 2-pixel rounded frame in the widget's highlight colour,
 * inset one pixel within the given area, and it leaves the painter's state unchanged.
 */
#include "window/focus_frame.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace calvora::window {

void drawFocusFrame(QPainter& painter, const QWidget& widget, const QRectF& area) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(area.adjusted(1, 1, -1, -1), 3, 3);
    painter.setPen(QPen(widget.palette().color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(frame);
    painter.restore();
}

}  // namespace calvora::window
