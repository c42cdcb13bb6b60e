#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "update/update_dialogs.h"

class QMessageBox;

namespace calvora::services::update_widgets {

// The update offer's message boxes, modal over the main window. Once the main window has been
// closed, nothing is shown any more and a question is answered Other.
class QtUpdateDialogs final : public update::UpdateDialogs {
public:
    explicit QtUpdateDialogs(QWidget* mainWindow);

    Answer askQuestion(const std::u16string& caption, const std::u16string& text) override;
    void showWarning(const std::u16string& text) override;
    void showInformation(const std::u16string& text) override;
    void bringMainWindowToFront() override;

    // The boxes as shown, for a look at them.
    std::unique_ptr<QMessageBox> questionBox(const std::u16string& caption,
                                             const std::u16string& text) const;
    std::unique_ptr<QMessageBox> messageBox(bool warning, const std::u16string& text) const;

private:
    bool mainWindowClosed() const;

    QPointer<QWidget> m_mainWindow;
};

}  // namespace calvora::services::update_widgets
