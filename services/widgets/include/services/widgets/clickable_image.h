#pragma once

#include <QLabel>

namespace calvora::services::widgets {

// A picture that acts on a click, with a hand cursor.
class ClickableImage final : public QLabel {
    Q_OBJECT

public:
    explicit ClickableImage(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace calvora::services::widgets
