#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace calvora::window {

// The report window: never shown; its memo Log collects the lines of the current format run.
class TfrmInfo final : public QDialog {
    Q_OBJECT

public:
    explicit TfrmInfo(QWidget* parent = nullptr);

    QPlainTextEdit* Log() const { return m_log; }

private:
    QPlainTextEdit* m_log;
};

}  // namespace calvora::window
