#pragma once

#include <cstdint>
#include <string_view>

namespace calvora::services::update {

// The component's prompts and log texts.
enum class UpdateText {
    QueryFailed,
    SignatureMissing,
    SignatureInvalid,
    ControlFileInvalid,
    RunningVersionUnknown,
    NewVersion,
    NoNewVersion,
    NothingOffered,
    Downloading,
    DownloadFailed,
    CheckFailed,
    InstallFailed,
    NothingInstalled,
    Installed,
    Completed,
    ShutdownPrompt,
    Cancelled,
    Restarting,
    RestartFailed,
};

// A text of the table chosen for a system language: Hungarian, German or else English, as
// single-byte text of that language's code page (Windows-1250 for Hungarian, 1252 otherwise).
struct UpdateMessage {
    std::string_view text;
    // The language whose code page decodes text.
    std::uint16_t langId;
};

UpdateMessage updateMessage(UpdateText text, std::uint16_t systemLangId);

}  // namespace calvora::services::update
