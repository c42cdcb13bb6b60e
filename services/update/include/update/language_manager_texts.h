/*
 * Serves the language manager's named constant texts to the update dialogs, decoded by the same
 * manager.
 */
#pragma once

#include "settings/language_manager.h"
#include "update/update_dialogs.h"

namespace calvora::services::update {

// Constant texts from the main window's language manager.
class LanguageManagerTexts final : public ConstantTexts {
public:
    explicit LanguageManagerTexts(const settings::LanguageManager& manager) : m_manager(manager) {}

    std::u16string constantText(std::string_view name) override {
        return m_manager.decodeText(m_manager.constantText(name));
    }

private:
    const settings::LanguageManager& m_manager;
};

}  // namespace calvora::services::update
