#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/internet_connection.h"
#include "platform/system_language.h"
#include "services/main_window_services.h"
#include "settings/dorvoslanguage.h"
#include "update/update_dialogs.h"
#include "update/web_update_component.h"

namespace calvora::services::update {

// The maker's update server, and the control file on it.
inline constexpr const char* kUpdateServer = "https://update.calvora.example";
inline constexpr const char* kUpdateDescriptionPath = "/update/clvra/clvra_update.inf";

std::string updateDescriptionUrl();

// Who installs a new version: this program, into its own folder, or the system's package
// manager, which owns the files of a packaged copy.
enum class UpdateInstaller { ThisProgram, PackageManager };

// The update check of the main window: the offer in English or Hungarian, and the update
// icon's check in the system's language after the connection test.
class UpdateOffer final : public UpdateService {
public:
    struct Parts {
        WebUpdateComponent& webUpdate;
        UpdateDialogs& dialogs;
        platform::InternetConnection& connection;
        const settings::Tdorvoslang& osLang;
        // Decodes the Windows-1250 Hungarian texts.
        platform::SystemLanguage& language;
        ConstantTexts& constants;
        // With the package manager, a new version is only told about, never downloaded.
        UpdateInstaller installer = UpdateInstaller::ThisProgram;
    };

    // descriptionUrl: the control file's address, updateDescriptionUrl() outside tests.
    explicit UpdateOffer(Parts parts, std::string descriptionUrl = updateDescriptionUrl());

    void OfferUpdateEnglish() override;
    void OfferUpdateHungarian() override;
    bool updateimgClick() override;

private:
    // An offer's texts in the code page of langId; the designation goes between the two parts.
    struct OfferTexts {
        std::string_view caption;
        std::string_view textStart;
        std::string_view textEnd;
        std::uint16_t langId;
    };

    // Marks a check as running; only the outermost of nested ones is first.
    class CheckGuard {
    public:
        explicit CheckGuard(bool& checking);
        ~CheckGuard();
        CheckGuard(const CheckGuard&) = delete;
        CheckGuard& operator=(const CheckGuard&) = delete;
        bool first() const { return m_first; }

    private:
        bool& m_checking;
        bool m_first;
    };

    static const OfferTexts kEnglish;
    static const OfferTexts kHungarian;

    bool queryNewVersion();
    void offer(const OfferTexts& texts);
    void tellToUsePackageManager();

    Parts m_parts;
    std::string m_descriptionUrl;
    bool m_checking = false;
};

// The start-up rule: Hungarian for language box index 1, English for 0, no check otherwise.
void offerUpdateAtStart(UpdateService& update, int languageIndex);

}  // namespace calvora::services::update
