/*
 * Shows a blocking information box with an OK button, titled with the application display name,
 * over the active window. The text is decoded by the language manager and converted from CRLF line
 * ends to LF.
 */
#include "services/widgets/message_box_information.h"

#include <QApplication>
#include <QMessageBox>

namespace calvora::services::widgets {

MessageBoxInformation::MessageBoxInformation(settings::LanguageManager& languages)
    : m_languages(languages) {}

void MessageBoxInformation::showInformation(std::string_view text) {
    const std::u16string decoded = m_languages.decodeText(text);
    QString shown = QString::fromUtf16(decoded.data(), static_cast<qsizetype>(decoded.size()));
    // Turns each CRLF into a single line break in the box.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // A null active window makes the box parentless, but it still blocks until OK is pressed.
    QMessageBox::information(QApplication::activeWindow(), QApplication::applicationDisplayName(),
                             shown, QMessageBox::Ok);
}

}  // namespace calvora::services::widgets
