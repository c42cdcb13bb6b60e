#pragma once

#include <QDialog>
#include <cstdint>

class QLabel;
class QProgressBar;

namespace calvora::services::update_widgets {

// The progress window of an update run: which file of how many, its bytes, and Cancel. The
// download runs on the interface thread, so every step lets pending events run.
class DownloadProgressWindow final : public QDialog {
    Q_OBJECT

public:
    explicit DownloadProgressWindow(QWidget* parent = nullptr);

    // heading: "Downloading:" in the component's language; the file is index (from 1) of count.
    void startFile(const QString& heading, const QString& fileName, int index, int count);
    // False once the user has cancelled.
    bool setProgress(std::uint64_t received, std::uint64_t total);
    bool cancelled() const { return m_cancelled; }

private:
    QLabel* m_file;
    QProgressBar* m_bar;
    bool m_cancelled = false;
};

}  // namespace calvora::services::update_widgets
