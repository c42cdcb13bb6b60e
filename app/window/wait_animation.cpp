/*
 * Draws a ring of twelve dots whose darkest dot moves one place every 80 ms while setAnimate(true)
 * keeps the timer running. Each paint derives every dot's transparency from how far it lies behind
 * the current frame.
 */
#include "window/wait_animation.h"

#include <QPainter>
#include <QtMath>

namespace calvora::window {
namespace {

constexpr int kDots = 12;
constexpr int kFrameMs = 80;

}  // namespace

TWaitAnimation::TWaitAnimation(QWidget* parent) : QWidget(parent) {
    m_timer.setInterval(kFrameMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_frame = (m_frame + 1) % kDots;
        update();
    });
}

void TWaitAnimation::setAnimate(bool on) {
    if (on) {
        m_timer.start();
    } else {
        m_timer.stop();
    }
}

void TWaitAnimation::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    // With a side of 40 the ring radius is 14.4 and each dot's radius 3, so the ring stays inside
    // the square.
    const qreal radius = side * 0.36;
    const qreal dot = side * 0.075;
    painter.translate(width() / 2.0, height() / 2.0);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < kDots; ++i) {
        // The head of the ring is darkest; the tail fades out behind it.
        const int age = (m_frame - i + kDots) % kDots;
        QColor color = palette().color(QPalette::WindowText);
        // Age 0 is opaque and each step behind loses 0.07: age 1 gives 0.93, and age 11 gives
        // 0.23.
        color.setAlphaF(1.0 - age * 0.07);
        painter.setBrush(color);
        // Dot 0 sits at the top (minus a quarter turn), and i grows clockwise because y points
        // down.
        const qreal angle = 2 * M_PI * i / kDots - M_PI / 2;
        painter.drawEllipse(QPointF(radius * qCos(angle), radius * qSin(angle)), dot, dot);
    }
}

}  // namespace calvora::window
