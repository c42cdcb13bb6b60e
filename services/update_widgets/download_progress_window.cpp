/*
 * Drives the modal download window: startFile names the file and resets the bar to busy,
 * setProgress sizes and fills the bar in KiB, and the Cancel button only sets a flag that
 * setProgress reports back.
 */
#include "update_widgets/download_progress_window.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace calvora::services::update_widgets {

namespace {
// The bar counts in KiB, so that files beyond 2 GiB still fit its int range.
constexpr std::uint64_t kUnit = 1024;
}  // namespace

DownloadProgressWindow::DownloadProgressWindow(QWidget* parent)
    : QDialog(parent), m_file(new QLabel(this)), m_bar(new QProgressBar(this)) {
    setObjectName("frmDownloadProgress");
    setWindowTitle(QCoreApplication::applicationName());
    setModal(true);
    setMinimumWidth(380);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { m_cancelled = true; });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_file);
    layout->addWidget(m_bar);
    layout->addWidget(buttons);
}

void DownloadProgressWindow::startFile(const QString& heading, const QString& fileName, int index,
                                       int count) {
    m_file->setText(QStringLiteral("%1 %2 (%3 / %4)").arg(heading, fileName).arg(index).arg(count));
    m_bar->setRange(0, 0);  // busy until the size is known
    m_bar->setValue(0);
    show();
    QCoreApplication::processEvents();
}

bool DownloadProgressWindow::setProgress(std::uint64_t received, std::uint64_t total) {
    if (total > 0) {
        m_bar->setRange(0, static_cast<int>(total / kUnit + 1));
        // The range has one extra unit so a file under 1 KiB still gets a non-empty bar, and the
        // last unit fills only when every byte is in: total 3000 gives range 0 to 3, where 2048
        // received shows 2 and 3000 shows 3.
        m_bar->setValue(static_cast<int>(received / kUnit + (received >= total ? 1 : 0)));
    }
    QCoreApplication::processEvents();
    return !m_cancelled;
}

}  // namespace calvora::services::update_widgets
