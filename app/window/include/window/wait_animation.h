#pragma once

#include <QTimer>
#include <QWidget>

namespace calvora::window {

// The waiting picture of the Aborting and Finish pages: a ring of dots turning while Animate
// is on, in its palette's text colour. Stopping keeps the picture still where it was.
class TWaitAnimation final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool Animate READ Animate WRITE setAnimate)

public:
    explicit TWaitAnimation(QWidget* parent = nullptr);

    bool Animate() const { return m_timer.isActive(); }
    void setAnimate(bool on);
    int frame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    int m_frame = 0;
};

}  // namespace calvora::window
