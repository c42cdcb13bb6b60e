/*
 * Shows modal Qt message boxes owned by m_owner and titled with the application's display name,
 * except for question, which takes its own caption.
 */
#include "window/window_dialogs.h"

#include <QApplication>
#include <QMessageBox>

namespace calvora::window {
namespace {

bool answeredOk(QMessageBox::Icon icon, const QString& title, const QString& text, QWidget* owner) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, owner);
    // Returns true only when exec() returns Ok; any other result gives false.
    return box.exec() == QMessageBox::Ok;
}

}  // namespace

void QtWindowDialogs::beep() {
    QApplication::beep();
}

bool QtWindowDialogs::warning(const QString& text) {
    return answeredOk(QMessageBox::Warning, QApplication::applicationDisplayName(), text, m_owner);
}

bool QtWindowDialogs::information(const QString& text) {
    return answeredOk(QMessageBox::Information, QApplication::applicationDisplayName(), text,
                      m_owner);
}

void QtWindowDialogs::error(const QString& text) {
    // The result is dropped because an error box only reports.
    answeredOk(QMessageBox::Critical, QApplication::applicationDisplayName(), text, m_owner);
}

bool QtWindowDialogs::question(const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Yes | QMessageBox::No,
                    m_owner);
    // Only Yes gives true; No or any other way of ending the box gives false.
    return box.exec() == QMessageBox::Yes;
}

}  // namespace calvora::window
