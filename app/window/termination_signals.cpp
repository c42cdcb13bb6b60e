/*
 * Turns SIGTERM and SIGINT into a Qt signal through a pipe. The signal handler only writes one
 * byte. A socket notifier on the read end then runs in the event loop, marks the request, closes
 * every visible modal window and keeps closing any modal window shown later.
 */
#include "window/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QSocketNotifier>
#include <QTimer>

namespace calvora::window {
namespace {

// Global because the handler receives only the signal number; both ends stay -1 until pipe2
// succeeds.
int g_pipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    // write() may be called from a signal handler. The end is non-blocking, so a full pipe drops
    // the byte instead of blocking, and one pending byte is enough to wake the notifier.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    // Without the pipe no handler is installed, and both signals keep their previous disposition.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // Drains every waiting byte, so several signals already queued give a single request.
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
        }
        m_requested = true;
        // Whoever answers the signal, no modal window waits for an answer any more: not one
        // open now (a start-up box, before the main window listens), nor one opened later.
        closeModalDialogs();
        qApp->installEventFilter(this);
        emit terminationRequested();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

bool TerminationSignals::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::Show && widget != nullptr && widget->isWindow() &&
        widget->isModal()) {
        // Deferred to the next turn of the event loop, so the window is closed only after its show
        // has finished.
        QTimer::singleShot(0, widget, [] { closeModalDialogs(); });
    }
    return QObject::eventFilter(watched, event);
}

TerminationSignals::~TerminationSignals() {
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
}

// A QDialog is rejected, so a running exec() returns; any other modal window is closed.
void closeModalDialogs() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible() || !widget->isModal()) {
            continue;
        }
        if (auto* dialog = qobject_cast<QDialog*>(widget)) {
            dialog->reject();
        } else {
            widget->close();
        }
    }
}

}  // namespace calvora::window
