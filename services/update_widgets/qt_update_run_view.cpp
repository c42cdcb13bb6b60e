/*
 * Adapts the update run to Qt: the progress window is created on the first showProgress and
 * deletes itself when hideProgress closes it, so the QPointer goes null and the next run gets a
 * fresh window with its cancel flag clear.
 */
#include "update_widgets/qt_update_run_view.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "update/update_messages.h"

namespace calvora::services::update_widgets {

QtUpdateRunView::QtUpdateRunView(QWidget* parent, platform::SystemLanguage& language,
                                 std::function<void()> closeApplication)
    : m_parent(parent), m_language(language), m_closeApplication(std::move(closeApplication)) {}

void QtUpdateRunView::showProgress(const std::string& fileName, int index, int count) {
    if (!m_window) {
        m_window = new DownloadProgressWindow(m_parent);
        m_window->setAttribute(Qt::WA_DeleteOnClose);
    }
    // The heading comes from the single-byte message table for the system language and is decoded
    // with the table's own language id.
    const auto heading =
        update::updateMessage(update::UpdateText::Downloading, m_language.systemDefaultLangId());
    m_window->startFile(
        QString::fromStdU16String(m_language.decodeText(heading.text, heading.langId)),
        QString::fromStdString(fileName), index, count);
}

bool QtUpdateRunView::progress(std::uint64_t received, std::uint64_t total) {
    // Without a window there is nothing to cancel, so the download goes on.
    return !m_window || m_window->setProgress(received, total);
}

void QtUpdateRunView::hideProgress() {
    if (m_window) {
        m_window->close();
    }
}

bool QtUpdateRunView::confirmShutdown(const std::u16string& text) {
    return QMessageBox::question(m_parent, QCoreApplication::applicationName(),
                                 QString::fromStdU16String(text),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void QtUpdateRunView::closeApplication() {
    if (m_closeApplication) {
        m_closeApplication();
    }
}

}  // namespace calvora::services::update_widgets
