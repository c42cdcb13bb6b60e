/*
 * Makes a label show a hand cursor and emit clicked when the left button is released over it.
 */
#include "services/widgets/clickable_image.h"

#include <QMouseEvent>

namespace calvora::services::widgets {

ClickableImage::ClickableImage(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
}

void ClickableImage::mouseReleaseEvent(QMouseEvent* event) {
    // Checking the release position means that pressing and then dragging off the picture does not
    // count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
    QLabel::mouseReleaseEvent(event);
}

}  // namespace calvora::services::widgets
