#pragma once

#include "services/help/help_button.h"
#include "settings/language_manager.h"

class QWidget;

namespace calvora::services::widgets {

// An information message box with one "OK" button, titled like the application, its text
// decoded in the current language.
class MessageBoxInformation final : public help::InformationBox {
public:
    explicit MessageBoxInformation(settings::LanguageManager& languages);

    void showInformation(std::string_view text) override;

private:
    settings::LanguageManager& m_languages;
};

}  // namespace calvora::services::widgets
