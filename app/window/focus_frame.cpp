#include "window/focus_frame.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace calvora::window {

void drawFocusFrame(QPainter& painter, const QWidget& widget, const QRectF& area) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(area.adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
    painter.setPen(QPen(widget.palette().color(QPalette::Highlight), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(frame);
    painter.restore();
}

}  // namespace calvora::window
