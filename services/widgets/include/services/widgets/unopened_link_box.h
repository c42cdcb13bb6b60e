#pragma once

#include <QDialog>

#include "services/links/unopened_link_notice.h"
#include "settings/language_manager.h"

class QLabel;
class QLineEdit;

namespace calvora::services::widgets {

// The message for an address that nothing could open: the text of sThelinkcouldnotbeopened in
// the current language, and the address in a read-only line, selected, ready to copy.
class UnopenedLinkDialog final : public QDialog {
    Q_OBJECT

public:
    UnopenedLinkDialog(const QString& text, const QString& address, QWidget* parent = nullptr);

    QString text() const;
    QString address() const;

private:
    QLabel* m_text;
    QLineEdit* m_address;
};

// Shows the dialog modally over the active window.
class UnopenedLinkBox final : public links::UnopenedLinkNotice {
public:
    explicit UnopenedLinkBox(const settings::LanguageManager& languages);

    void showUnopenedLink(std::string_view target) override;

private:
    const settings::LanguageManager& m_languages;
};

}  // namespace calvora::services::widgets
