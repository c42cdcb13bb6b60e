/*
 * Turns the update offer's questions and messages into modal QMessageBox dialogs parented to the
 * main window, which is held by a QPointer that goes null if the window is destroyed. Each call
 * first checks whether the main window has been closed, and then shows nothing and answers a
 * question Other.
 */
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

// True only while the window object exists, has been explicitly shown or hidden, and is hidden
// now; a window never shown yet, or one already destroyed, does not count as closed.
bool QtUpdateDialogs::mainWindowClosed() const {
    // A check still waiting for the server when the window was closed has no one to tell.
    return m_mainWindow != nullptr && m_mainWindow->testAttribute(Qt::WA_WState_ExplicitShowHide) &&
           m_mainWindow->isHidden();
}

update::UpdateDialogs::Answer QtUpdateDialogs::askQuestion(const std::u16string& caption,
                                                           const std::u16string& text) {
    if (mainWindowClosed()) {
        return Answer::Other;
    }
    // exec blocks until the box closes, the box is deleted when the temporary pointer goes, and
    // any result other than Yes or No maps to Other.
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
    if (mainWindowClosed()) {
        return;
    }
    messageBox(true, text)->exec();
}

void QtUpdateDialogs::showInformation(const std::u16string& text) {
    if (mainWindowClosed()) {
        return;
    }
    messageBox(false, text)->exec();
}

void QtUpdateDialogs::bringMainWindowToFront() {
    if (m_mainWindow) {
        m_mainWindow->raise();
        m_mainWindow->activateWindow();
    }
}

}  // namespace calvora::services::update_widgets
