#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/formatter_view.h"
#include "app/log_files.h"
#include "engine/Unit_formatdisk.h"
#include "engine/progress_estimate.h"
#include "platform/administrator_rights.h"
#include "platform/capacity_check_choice.h"
#include "platform/clock.h"
#include "platform/code_pages.h"
#include "platform/drive_identity.h"
#include "platform/drive_power.h"
#include "platform/monotonic_clock.h"
#include "platform/profile.h"
#include "platform/volumes.h"
#include "settings/config_store.h"
#include "settings/language_manager.h"

namespace calvora::app {

// Timer1's two intervals.
inline constexpr int kTimerIntervalEnglish = 10000;
inline constexpr int kTimerIntervalFirstLanguage = 30000;

// What the workflow works with; all owned by the main window and living as long as it.
struct WorkflowServices {
    engine::Tdorvformatcheckdisk& engine;
    platform::AdministratorRights& rights;
    settings::ConfigurationStore& config;  // where config.ini is
    platform::Profile& profile;
    platform::Clock& clock;
    platform::CodePages& codePages;  // the report's ANSI text
    settings::LanguageManager& languages;
    platform::DriveIdentities& drives;
    LogFiles& logs;
    // Where the format library offers the check for bad and fake capacity; none elsewhere.
    platform::CapacityCheckChoice* capacityCheck = nullptr;
    // Measures a full format's speed; none: the system's steady clock.
    platform::MonotonicClock* monotonicClock = nullptr;
    // "Safely remove" on the Finish page; none: the button says the drive cannot be powered off.
    platform::DrivePowerOff* powerOff = nullptr;
    // Reads what a stopped run left on the drive; none: a stopped run counts as failed.
    platform::Volumes* volumes = nullptr;
};

// The format workflow of the main window: from the click on "Format Disk" to the report page.
// Everything runs on the user-interface thread; FormatDisk blocks it while the engine's events
// let pending window events run, so doAbortClick may run from inside doFrmtDskClick.
class FormatWorkflow final {
public:
    // Installs FormatProgress and FormatInfoLine on the engine's events, and takes them off
    // again when destroyed: destroy the workflow before the engine.
    FormatWorkflow(WorkflowServices services, FormatterView& view);
    ~FormatWorkflow();
    FormatWorkflow(const FormatWorkflow&) = delete;
    FormatWorkflow& operator=(const FormatWorkflow&) = delete;

    void doFrmtDskClick();
    void doAbortClick();
    // Both "<< Conclusion >>" buttons.
    void btnConclusionClick();
    void Timer1Timer();
    // "Safely remove" on the Finish page: flushes, releases and powers off the drive just
    // formatted, and says whether it may be pulled now.
    void btnSafelyRemoveClick();
    void FormatProgress(std::int32_t Percent, bool& Cancel);
    void FormatInfoLine(const std::string& Info, bool& Cancel);

    bool AbortRequested() const { return m_abortRequested; }
    // True once "Safely remove" has powered off the drive of the last run: until the next run,
    // no drive is the one the logs belong on.
    bool driveRemoved() const { return m_driveRemoved; }
    // True from the confirmed start of a run to its end.
    bool running() const { return m_running; }

private:
    std::u16string message(std::string_view constantName) const;
    // The message for a label the chosen file system cannot hold; none when it can.
    std::optional<std::u16string> labelRefusal(const std::u16string& label) const;
    void recordRun(char letter);
    // True when the drive was formatted.
    bool runFormat(char letter, const std::string& label);
    void endRun(char letter, bool formatted);
    bool sameMediumAsAtClick(char letter);
    void showEstimate(std::int32_t percent);
    // The failure text: sFormatDiskFailed and, when the library said why, its reason.
    std::u16string failureText() const;
    // An error the engine raised, in the user's language where it is one of its refusals.
    std::u16string refusalText(std::string_view error) const;
    // A stopped run that left the drive with a file system it can be used with: says so in
    // the progress label instead of the failure text. False otherwise.
    bool tellUsableDrive(char letter);
    // The end of the run on its page and on the desktop.
    void tellRunEnd(char letter, bool formatted);
    using PlainText = std::function<std::u16string(std::string_view)>;
    // A text the lower layers give in English (why a format failed, why a drive cannot be
    // powered off) in the user's language, through the constants named; one that none of them
    // is reads as the constant unknown, except in English. plain decodes its bytes.
    std::u16string inUserLanguage(const std::string& english,
                                  std::span<const std::string_view> names, std::string_view unknown,
                                  const PlainText& plain) const;

    WorkflowServices m_services;
    FormatterView& m_view;
    bool m_abortRequested = false;
    bool m_running = false;
    std::optional<platform::DriveIdentity> m_identityAtClick;
    platform::SteadyClock m_steadyClock;
    // The running full format's speed and time left; none during a quick format.
    std::optional<engine::ProgressEstimator> m_estimator;
    bool m_estimateShown = false;
    // The drive of the last run, which "Safely remove" powers off.
    char m_lastLetter = 0;
    bool m_driveRemoved = false;
    // What the progress label says of the run that ended; empty when it succeeded.
    std::u16string m_failure;
    std::u16string m_usableNote;
};

}  // namespace calvora::app
