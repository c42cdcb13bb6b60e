#include "update_widgets/qt_update_dialogs.h"

#include <QMessageBox>

namespace calvora::services::update_widgets {

QtUpdateDialogs::QtUpdateDialogs(QWidget* mainWindow) : m_mainWindow(mainWindow) {}

std::unique_ptr<QMessageBox> QtUpdateDialogs::questionBox(const std::u16string& caption,
                                                          const std::u16string& text) const {
    return std::make_unique<QMessageBox>(QMessageBox::Question, QString::fromStdU16String(caption),
                                         QString::fromStdU16String(text),
                                         QMessageBox::Yes | QMessageBox::No, m_mainWindow);
}

std::unique_ptr<QMessageBox> QtUpdateDialogs::messageBox(bool warning,
                                                         const std::u16string& text) const {
    // The captions a message dialog of this kind carries.
    return std::make_unique<QMessageBox>(
        warning ? QMessageBox::Warning : QMessageBox::Information,
        warning ? QStringLiteral("Warning") : QStringLiteral("Information"),
        QString::fromStdU16String(text), QMessageBox::Ok, m_mainWindow);
}

update::UpdateDialogs::Answer QtUpdateDialogs::askQuestion(const std::u16string& caption,
                                                           const std::u16string& text) {
    switch (questionBox(caption, text)->exec()) {
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        default:
            return Answer::Other;
    }
}

void QtUpdateDialogs::showWarning(const std::u16string& text) {
    messageBox(true, text)->exec();
}

void QtUpdateDialogs::showInformation(const std::u16string& text) {
    messageBox(false, text)->exec();
}

void QtUpdateDialogs::bringMainWindowToFront() {
    if (m_mainWindow) {
        m_mainWindow->raise();
        m_mainWindow->activateWindow();
    }
}

}  // namespace calvora::services::update_widgets
