#pragma once
// Prints the wall-clock time (nanoseconds since the epoch, one line on stdout) when a window's
// first paint begins, then ends the event loop: a bench script subtracts the time it started
// the process at, so the whole start of the process is in the figure.
#include <time.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <cstdio>

class FirstPaintStamp final : public QObject {
public:
    explicit FirstPaintStamp(QObject& window) : QObject(&window) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_stamped) {
            m_stamped = true;
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            std::printf("%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            std::fflush(stdout);
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_stamped = false;
};
