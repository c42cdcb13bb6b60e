#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "platform/system_language.h"
#include "update/update_run_view.h"
#include "update_widgets/download_progress_window.h"

namespace calvora::services::update_widgets {

// The update run's progress window and shutdown question in Qt. closeApplication ends the
// program (main hands in the main window's close).
class QtUpdateRunView final : public update::UpdateRunView {
public:
    QtUpdateRunView(QWidget* parent, platform::SystemLanguage& language,
                    std::function<void()> closeApplication);

    void showProgress(const std::string& fileName, int index, int count) override;
    bool progress(std::uint64_t received, std::uint64_t total) override;
    void hideProgress() override;
    bool confirmShutdown(const std::u16string& text) override;
    void closeApplication() override;

    DownloadProgressWindow* progressWindow() const { return m_window; }

private:
    QPointer<QWidget> m_parent;
    platform::SystemLanguage& m_language;
    std::function<void()> m_closeApplication;
    QPointer<DownloadProgressWindow> m_window;
};

}  // namespace calvora::services::update_widgets
