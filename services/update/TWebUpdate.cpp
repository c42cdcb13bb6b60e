/*
 * Checks for and installs program updates in two calls that share the stored offer.
 * queryNewVersion downloads the control file and its detached Ed25519 signature, verifies and
 * parses them, and keeps the offer only when its version is newer than the running one. runUpdate
 * downloads each offered file to a temporary path and checks its size and SHA-256. It then asks
 * before replacing the running program and moves the files into place, restoring backups if any
 * step fails. Finally it may restart the program, and every step writes to the update log.
 */
#include "update/TWebUpdate.h"

#include <filesystem>
#include <system_error>

#include "update/file_version.h"
#include "update/update_messages.h"

namespace calvora::services::update {

namespace fs = std::filesystem;

namespace {

// Only the signature text is read with this limit, so the second request stays small.
constexpr std::uint64_t kMaxSignatureBytes = 1024;

bool isInside(const fs::path& folder, const fs::path& path) {
    // Paths are compared by whole components, so "/app" contains "/app/data/x" but not
    // "/application/x". The path is inside when every component of the folder has matched.
    auto [end, ignored] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

// Whether making the folder (and any of its parents that are missing) stays inside the program
// folder: the deepest part that exists already, with its links resolved, must lie inside, and
// the missing parts are then made below it.
bool staysInsideOnceMade(const fs::path& folder, const fs::path& wanted) {
    std::error_code error;
    fs::path existing = wanted;
    // The loop climbs to the deepest part that exists. symlink_status counts a dangling link as
    // existing, and canonical then fails on it, which rejects the folder. Example: wanting
    // /app/a/b/c with only /app/a present checks the canonical form of /app/a.
    while (!fs::exists(fs::symlink_status(existing, error)) && existing.has_relative_path()) {
        existing = existing.parent_path();
    }
    const fs::path resolved = fs::canonical(existing, error);
    return !error && isInside(folder, resolved);
}

void removeQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

}  // namespace

struct TWebUpdate::Download {
    OfferedFile file;
    fs::path temp;
    fs::path target;
    fs::path backup;
    bool backedUp = false;
    bool installed = false;
};

TWebUpdate::TWebUpdate(TWebUpdateServices services, std::string runningVersion,
                       Ed25519PublicKey trustedKey, UpdateLog::Now now)
    : m_services(services),
      m_runningVersion(std::move(runningVersion)),
      m_trustedKey(trustedKey),
      m_now(std::move(now)) {}

UpdateLog TWebUpdate::log() const {
    // A relative log name is taken from the program folder, not from the current folder.
    fs::path path(m_properties.LogFileName);
    if (path.is_relative()) {
        path = fs::path(m_services.location.programFolder()) / path;
    }
    return UpdateLog(path.string(),
                     {m_properties.DateFormat, m_properties.DateSeparator, m_properties.TimeFormat,
                      m_properties.TimeSeparator},
                     m_now);
}

void TWebUpdate::logText(UpdateText text, std::string_view detail) const {
    log().write(updateMessage(text, m_services.language.systemDefaultLangId()).text, detail);
}

platform::HttpRequest TWebUpdate::request(const std::string& url, std::uint64_t maxBytes) const {
    platform::HttpRequest request;
    request.url = url;
    request.userAgent = m_properties.Agent;
    request.maxBytes = maxBytes;
    return request;
}

void TWebUpdate::enterProgramFolder(bool toProgramFolder) {
    if (toProgramFolder) {
        std::error_code ignored;
        // Errors are ignored, and the work continues from whatever folder is current.
        fs::current_path(m_services.location.programFolder(), ignored);
    }
}

std::optional<ControlFile> TWebUpdate::fetchVerifiedControlFile() {
    const std::string& url = m_properties.URL;
    std::string text;
    auto result = m_services.http.getToMemory(request(url, kMaxControlFileBytes), text);
    if (!result.ok) {
        logText(UpdateText::QueryFailed, url + " (" + result.error + ")");
        return std::nullopt;
    }
    std::string signatureText;
    // The signature is fetched only after the control file and is checked against the exact bytes
    // received, before any parsing.
    result = m_services.http.getToMemory(request(url + ".sig", kMaxSignatureBytes), signatureText);
    if (!result.ok) {
        logText(UpdateText::SignatureMissing, url + ".sig (" + result.error + ")");
        return std::nullopt;
    }
    // Text that fromHex cannot turn into a signature counts as invalid, the same as a failed
    // verification.
    const auto signature = fromHex<64>(signatureText);
    if (!signature || !verifyEd25519(m_trustedKey, text, *signature)) {
        logText(UpdateText::SignatureInvalid);
        return std::nullopt;
    }
    std::string error;
    auto control = parseControlFile(text, error);
    if (!control) {
        logText(UpdateText::ControlFileInvalid, error);
    }
    return control;
}

bool TWebUpdate::queryNewVersion(bool toProgramFolder) {
    enterProgramFolder(toProgramFolder);
    // Earlier results are cleared first, so a failed query leaves nothing for runUpdate to
    // install.
    m_offer.reset();
    m_newVersion.clear();
    auto control = fetchVerifiedControlFile();
    // m_answered records only that a verified, parsed control file arrived, whether or not it
    // offers a newer version.
    m_answered = control.has_value();
    if (!control) {
        return false;
    }
    // The offered version is kept even when it turns out not to be newer.
    m_newVersion = control->newversion;
    const auto running = parseFileVersion(m_runningVersion);
    if (!running) {
        logText(UpdateText::RunningVersionUnknown, m_runningVersion);
        return false;
    }
    if (*parseFileVersion(control->newversion) <= *running) {
        logText(UpdateText::NoNewVersion);
        return false;
    }
    logText(UpdateText::NewVersion, m_newVersion);
    m_offer = std::move(control);
    return true;
}

bool TWebUpdate::downloadAll(std::vector<Download>& downloads) {
    const int count = static_cast<int>(downloads.size());
    int index = 0;
    for (Download& download : downloads) {
        // Counting starts at 1 so the view shows file 1 of 3 rather than file 0.
        ++index;
        const OfferedFile& file = download.file;
        logText(UpdateText::Downloading, file.name);
        if (m_properties.ShowDownloadProgress) {
            m_services.view.showProgress(file.name, index, count);
        }
        platform::HttpProgress progress;
        if (m_properties.ShowDownloadProgress) {
            progress = [this](std::uint64_t received, std::uint64_t total) {
                return m_services.view.progress(received, total);
            };
        }
        // The limit is the announced size: a server cannot make the file any larger.
        const auto result = m_services.http.getToFile(request(file.url, file.size),
                                                      download.temp.string(), progress);
        if (!result.ok) {
            logText(UpdateText::DownloadFailed, file.name + " (" + result.error + ")");
            return false;
        }
        std::error_code error;
        // Both the exact size and the SHA-256 from the signed control file must match. The first
        // mismatch stops all later downloads.
        const auto size = fs::file_size(download.temp, error);
        if (error || size != file.size) {
            logText(UpdateText::CheckFailed, file.name + " (size " +
                                                 (error ? "unknown" : std::to_string(size)) +
                                                 ", expected " + std::to_string(file.size) + ")");
            return false;
        }
        if (sha256OfFile(download.temp.string()) != file.sha256) {
            logText(UpdateText::CheckFailed, file.name + " (SHA-256)");
            return false;
        }
    }
    return true;
}

bool TWebUpdate::replacesRunningProgram(const std::vector<Download>& downloads) {
    std::error_code error;
    const fs::path program = fs::weakly_canonical(m_services.location.programPath(), error);
    for (const Download& download : downloads) {
        // A target counts when it resolves to the running program's path. Once any resolution
        // reports an error, no later file is matched.
        if (!error && fs::weakly_canonical(download.target, error) == program) {
            return true;
        }
    }
    return false;
}

bool TWebUpdate::installAll(std::vector<Download>& downloads) {
    std::error_code error;
    const fs::path folder = fs::canonical(m_services.location.programFolder(), error);
    // If the program folder cannot be resolved, ok stays false. The checks and moves are then
    // skipped and the function returns false.
    bool ok = !error;
    // Every file's folder is checked before the first folder is made or file moved.
    for (const Download& download : downloads) {
        if (ok && !staysInsideOnceMade(folder, download.target.parent_path())) {
            logText(UpdateText::InstallFailed, download.file.name);
            return false;
        }
    }
    // The loop stops at the first failure, leaving later downloads in their temporary files for
    // the caller to discard.
    for (auto it = downloads.begin(); ok && it != downloads.end(); ++it) {
        Download& download = *it;
        fs::create_directories(download.target.parent_path(), error);
        // A folder that is a link out of the program folder would carry the file elsewhere.
        const fs::path parent = fs::canonical(download.target.parent_path(), error);
        // The parent is resolved again after it is created, and a target that is an existing
        // folder is never replaced by a file.
        if (error || !isInside(folder, parent) || fs::is_directory(download.target)) {
            ok = false;
        } else if (fs::exists(download.target)) {
            // The new file keeps the old one's permissions, so a program stays executable.
            fs::permissions(download.temp, fs::status(download.target).permissions(), error);
            // The old file is moved aside rather than deleted so it can be put back if a later
            // file fails.
            fs::rename(download.target, download.backup, error);
            download.backedUp = !error;
            ok = download.backedUp;
        }
        if (ok) {
            fs::rename(download.temp, download.target, error);
            download.installed = !error;
            ok = download.installed;
        }
        if (!ok) {
            logText(UpdateText::InstallFailed, download.file.name);
        }
    }
    // This walks back in reverse install order. On failure each installed file is removed and each
    // backup is renamed to its target; on success only the backups are deleted.
    for (auto it = downloads.rbegin(); it != downloads.rend(); ++it) {
        std::error_code ignored;
        if (!ok && it->installed) {
            fs::remove(it->target, ignored);
        }
        if (it->backedUp) {
            if (ok) {
                // A running program file may refuse deletion on Windows; the clean-up at the
                // next start removes it.
                fs::remove(it->backup, ignored);
            } else {
                fs::rename(it->backup, it->target, ignored);
            }
        }
    }
    return ok;
}

UpdateRunOutcome TWebUpdate::runUpdate(bool toProgramFolder) {
    enterProgramFolder(toProgramFolder);
    if (!m_offer) {
        logText(UpdateText::NothingOffered);
        return UpdateRunOutcome::NothingOffered;
    }
    const fs::path folder(m_services.location.programFolder());
    fs::path temp(m_properties.TempDirectory);
    if (temp.is_relative()) {
        temp = folder / temp;
    }
    std::vector<Download> downloads;
    for (const OfferedFile& file : m_offer->files) {
        // The target is the file's name under the program folder; the temp and backup paths are
        // filled in next.
        Download download{file, {}, folder / fs::path(file.name), {}};
        // Temporary names are numbered 1, 2, and so on by position, so no two offered files share
        // one.
        download.temp = temp / (".clvra-update-" + std::to_string(downloads.size() + 1) + ".part");
        download.backup = download.target;
        // The backup sits beside its target, so prog becomes prog.clvra-old.
        download.backup += ".clvra-old";
        downloads.push_back(std::move(download));
    }
    const auto discardDownloads = [&downloads] {
        for (const Download& download : downloads) {
            removeQuietly(download.temp);
        }
    };

    const bool downloaded = downloadAll(downloads);
    // The progress view is hidden whether or not the downloads succeeded.
    if (m_properties.ShowDownloadProgress) {
        m_services.view.hideProgress();
    }
    if (!downloaded) {
        discardDownloads();
        logText(UpdateText::NothingInstalled);
        return UpdateRunOutcome::Failed;
    }
    const bool replacesProgram = replacesRunningProgram(downloads);
    // Replacing the running program needs the user's consent. Declining discards the downloads and
    // installs nothing.
    if (replacesProgram) {
        const auto prompt =
            updateMessage(UpdateText::ShutdownPrompt, m_services.language.systemDefaultLangId());
        if (!m_services.view.confirmShutdown(
                m_services.language.decodeText(prompt.text, prompt.langId))) {
            discardDownloads();
            logText(UpdateText::Cancelled);
            logText(UpdateText::NothingInstalled);
            return UpdateRunOutcome::Cancelled;
        }
    }
    if (!installAll(downloads)) {
        discardDownloads();
        logText(UpdateText::NothingInstalled);
        return UpdateRunOutcome::Failed;
    }
    for (const Download& download : downloads) {
        logText(UpdateText::Installed, download.file.name);
    }
    logText(UpdateText::Completed);
    // The offer is used up, so a second runUpdate reports that nothing is offered until the next
    // query.
    m_offer.reset();
    if (!replacesProgram) {
        return UpdateRunOutcome::Installed;
    }
    // Without a new instance the update still counts as installed and the program keeps running.
    if (!m_services.restart.startNewInstance()) {
        logText(UpdateText::RestartFailed);
        return UpdateRunOutcome::Installed;
    }
    logText(UpdateText::Restarting);
    m_services.view.closeApplication();
    return UpdateRunOutcome::Restarting;
}

}  // namespace calvora::services::update
