#pragma once

#include <QObject>

class QSocketNotifier;

namespace calvora::window {

// Turns SIGTERM and SIGINT into a Qt signal on the user-interface thread (the handler only
// writes a byte to a pipe), so that the program can end through its ordinary close path.
class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // True once a signal has come, even if it came before anyone was connected.
    bool requested() const { return m_requested; }

signals:
    void terminationRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSocketNotifier* m_notifier = nullptr;
    bool m_requested = false;
};

// Closes every open modal dialog (as if cancelled) so that nothing waits for an answer.
void closeModalDialogs();

}  // namespace calvora::window
