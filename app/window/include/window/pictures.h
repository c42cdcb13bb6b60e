#pragma once

#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QString>

namespace calvora::window {

// The window's pictures, drawn from the SVG files compiled into the program (":/window/").
// name is the file name without ".svg"; size 0 x 0 keeps the picture's own size.
QPixmap picture(const QString& name, QSize size = {}, qreal devicePixelRatio = 1.0);
QIcon pictureIcon(const QString& name);

// A picture that reacts to a click (the bar and page images that open something). Tab reaches
// it, its focus is drawn as a frame, and Enter or Space click it.
class TClickImage final : public QLabel {
    Q_OBJECT

public:
    explicit TClickImage(const QPixmap& pixmap, QWidget* parent = nullptr);

    // As a click does: raises clicked when the picture is enabled.
    void click();

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace calvora::window
