#pragma once

#include <optional>
#include <string>

#include "platform/http_client.h"
#include "platform/instance_restart.h"
#include "platform/program_location.h"
#include "platform/system_language.h"
#include "update/control_file.h"
#include "update/update_crypto.h"
#include "update/update_log.h"
#include "update/update_messages.h"
#include "update/update_run_view.h"
#include "update/web_update_component.h"

namespace calvora::services::update {

// How offered files are taken: wuuSilent downloads them without a question per file or per
// run and shows no error box; failures go to the log only. The program uses no other mode.
enum class TUpdateUpdate { wuuSilent };

struct TPostUpdateInfo {
    // Reporting a finished update back to the server; the program never does.
    bool Enabled = false;
};

// The properties, set to the values the main window stores with WebUpdate1.
struct TWebUpdateProperties {
    std::string Agent = "TWebUpdate";
    std::string DateFormat = "dd/mm/yyyy";
    std::string DateSeparator = "/";
    std::string TimeFormat = "hh:nn";
    std::string TimeSeparator = ":";
    // Relative names are in the program folder.
    std::string LogFileName = "WUPDATE.LOG";
    std::string Signature = "WebUpdate";
    // Where downloads wait until all are checked, relative to the program folder. It must be
    // on the program folder's file system, as installing is a rename.
    std::string TempDirectory = ".";
    bool ShowDownloadProgress = true;
    TUpdateUpdate UpdateUpdate = TUpdateUpdate::wuuSilent;
    TPostUpdateInfo PostUpdateInfo;
    std::string Version = "2.2.0.1";
    std::string URL;
};

struct TWebUpdateServices {
    platform::HttpClient& http;
    platform::ProgramLocation& location;
    platform::InstanceRestart& restart;
    platform::SystemLanguage& language;
    UpdateRunView& view;
};

// How an update run ended; the program itself looks only at the log.
enum class UpdateRunOutcome { NothingOffered, Installed, Restarting, Cancelled, Failed };

// The update component. The control file at URL is trusted only with a valid detached
// signature (URL + ".sig") by the trusted key; every download is checked for size and
// SHA-256 before anything is installed, and either all offered files are installed or none.
class TWebUpdate final : public WebUpdateComponent {
public:
    // runningVersion: FileVersionText of the running program. trustedKey is the release key
    // outside tests.
    TWebUpdate(TWebUpdateServices services, std::string runningVersion, Ed25519PublicKey trustedKey,
               UpdateLog::Now now = localTimeNow);

    TWebUpdateProperties& properties() { return m_properties; }

    void setURL(const std::string& url) override { m_properties.URL = url; }
    bool queryNewVersion(bool toProgramFolder) override;
    bool lastQueryAnswered() const override { return m_answered; }
    std::string newVersionText() const override { return m_newVersion; }
    void updateRun(bool toProgramFolder) override { runUpdate(toProgramFolder); }
    UpdateRunOutcome runUpdate(bool toProgramFolder);

private:
    struct Download;

    UpdateLog log() const;
    void logText(UpdateText text, std::string_view detail = {}) const;
    std::optional<ControlFile> fetchVerifiedControlFile();
    bool downloadAll(std::vector<Download>& downloads);
    bool installAll(std::vector<Download>& downloads);
    bool replacesRunningProgram(const std::vector<Download>& downloads);
    void enterProgramFolder(bool toProgramFolder);
    platform::HttpRequest request(const std::string& url, std::uint64_t maxBytes) const;

    TWebUpdateServices m_services;
    std::string m_runningVersion;
    Ed25519PublicKey m_trustedKey;
    UpdateLog::Now m_now;
    TWebUpdateProperties m_properties;
    std::string m_newVersion;
    bool m_answered = false;
    std::optional<ControlFile> m_offer;
};

}  // namespace calvora::services::update
