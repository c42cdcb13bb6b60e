/*
 * Renders the window's SVG pictures from compiled-in resources into pixmaps and icons, and
 * provides a label that shows such a picture and acts as a button. picture() draws at device-pixel
 * size. TClickImage turns a left-button release inside it, or Return, Enter or Space, into
 * clicked() while it is enabled, and draws a focus frame while it has focus.
 */
#include "window/pictures.h"

#include "window/focus_frame.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

// The pictures live in a static library, whose resource registration the linker would drop.
static void registerWindowImages() {
    // Q_INIT_RESOURCE must be called from the global namespace, so this helper stands outside
    // calvora::window.
    Q_INIT_RESOURCE(window_images);
}

namespace calvora::window {

QPixmap picture(const QString& name, QSize size, qreal devicePixelRatio) {
    // The comma expression runs the registration once, on the first call, through the
    // initialisation of a function-local static.
    static const bool registered = (registerWindowImages(), true);
    (void)registered;
    QSvgRenderer renderer(QStringLiteral(":/window/%1.svg").arg(name));
    if (!renderer.isValid()) {
        return {};
    }
    if (size.isEmpty()) {
        size = renderer.defaultSize();
    }
    // Sized in device pixels: a 24x24 picture at ratio 2 fills 48x48, and setting the ratio below
    // makes it lay out as 24x24 again.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon pictureIcon(const QString& name) {
    QIcon icon;
    for (int side : {16, 24, 32}) {
        icon.addPixmap(picture(name, QSize(side, side)));
    }
    return icon;
}

TClickImage::TClickImage(const QPixmap& pixmap, QWidget* parent) : QLabel(parent) {
    setPixmap(pixmap);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    // Tab only: a click opens what the picture stands for and has no use for the focus.
    setFocusPolicy(Qt::TabFocus);
}

void TClickImage::click() {
    if (isEnabled()) {
        emit clicked();
    }
}

void TClickImage::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the picture, after dragging off it, does not click.
    if (event->button() == Qt::LeftButton && rect().contains(event->pos())) {
        click();
    }
}

void TClickImage::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        // Holding a key down clicks once, and its repeats are still swallowed.
        if (!event->isAutoRepeat()) {
            click();
        }
        return;
    }
    QLabel::keyPressEvent(event);
}

void TClickImage::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (hasFocus()) {
        QPainter painter(this);
        drawFocusFrame(painter, *this, QRectF(rect()));
    }
}

void TClickImage::focusInEvent(QFocusEvent* event) {
    // Repaints so that paintEvent draws or drops the focus frame.
    update();
    QLabel::focusInEvent(event);
}

void TClickImage::focusOutEvent(QFocusEvent* event) {
    update();
    QLabel::focusOutEvent(event);
}

}  // namespace calvora::window
