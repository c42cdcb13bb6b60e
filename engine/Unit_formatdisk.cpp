/*
 * Raises the engine's progress and report events, checks drive roots, and switches volume
 * compression through the format library. Each event goes to its handler when one is set, and
 * returns that handler's cancel answer. CheckDrive validates a root, turns its label and file
 * system into report lines, and can open the device exclusively; it raises FmtChkException on any
 * refusal.
 */
#include "engine/Unit_formatdisk.h"

#include "engine/report_texts.h"
#include "engine/visible_text.h"
#include "platform/ascii_case.h"
#include "platform/drive_root.h"

namespace calvora::engine {

Tdorvformatcheckdisk* ActiveFormatter = nullptr;

Tdorvformatcheckdisk::Tdorvformatcheckdisk(const EnginePlatform& platform) : m_platform(platform) {}

Tdorvformatcheckdisk::~Tdorvformatcheckdisk() {
    // Clears the global only while it still points here, so destroying an idle engine leaves
    // another engine's running format registered.
    if (ActiveFormatter == this) {
        ActiveFormatter = nullptr;
    }
}

bool Tdorvformatcheckdisk::LoadFmifs() {
    return m_platform.fmifs.load();
}

bool Tdorvformatcheckdisk::DoProgress(std::int32_t Percent) {
    // Without a handler the answer stays false, so the format carries on.
    bool cancel = false;
    if (onProgressEvent) {
        onProgressEvent(Percent, cancel);
    }
    return cancel;
}

bool Tdorvformatcheckdisk::DoInfo(const std::string& Info) {
    bool cancel = false;
    if (onInfoEvent) {
        onInfoEvent(Info, cancel);
    }
    return cancel;
}

std::string Tdorvformatcheckdisk::timeStamped(std::string_view text) {
    std::string line = m_platform.clock.longTime();
    line += report::kTimeSeparator;
    line += text;
    return line;
}

bool Tdorvformatcheckdisk::CheckDrive(const std::u16string& Root, bool TestInUse,
                                      std::u16string& FileSystemName) {
    platform::CodePages& codePages = m_platform.codePages;
    // A volume without a letter is reached by its volume path "\\?\Volume{id}\".
    const std::optional<platform::DriveRoot> parsed = platform::DriveRoot::parse(Root);
    const bool isVolumePath = parsed && parsed->isVolumePath();
    // Only a root whose second character is a colon, or a parsed volume path, passes; "E" or an
    // empty root throws.
    if ((Root.size() < 2 || Root[1] != u':') && !isVolumePath) {
        throw FmtChkException(std::string(report::kInvalidDriveCheck) +
                              codePages.utf16ToAnsi(Root));
    }
    auto information = m_platform.volumes.volumeInformation(Root);
    if (!information) {
        // Unlike the invalid-root message above, this one has the time prepended.
        throw FmtChkException(m_platform.clock.longTime() + ":" +
                              std::string(report::kDriveNotFound) + codePages.utf16ToAnsi(Root));
    }
    FileSystemName = information->fileSystemName;
    writeVolumeLines(*information);
    if (TestInUse) {
        // "\\.\E:", or the volume path without its final backslash.
        std::u16string device = u"\\\\.\\";
        device += Root[0];
        device += u':';
        if (isVolumePath) {
            // A volume path replaces the letter form entirely; a trailing backslash is dropped,
            // and a path without one is kept whole.
            device = Root.substr(0, Root.size() - (Root.ends_with(u'\\') ? 1 : 0));
        }
        if (!m_platform.volumes.openExclusive(device)) {
            throw FmtChkException(std::string(report::kDriveInUse) + codePages.utf16ToAnsi(Root));
        }
    }
    return true;
}

void Tdorvformatcheckdisk::writeVolumeLines(const platform::VolumeInformation& information) {
    platform::CodePages& codePages = m_platform.codePages;
    DoInfo(std::string(report::kVolumeLabelPrefix) +
           visibleText(codePages.utf16ToAnsi(information.volumeName)));
    DoInfo(std::string(report::kFileSystemPrefix) +
           visibleText(codePages.utf16ToAnsi(information.fileSystemName)));
}

bool Tdorvformatcheckdisk::EnableCompression(const std::string& Root, bool Enable) {
    if (!LoadFmifs()) {
        return false;
    }
    std::u16string root = m_platform.codePages.ansiToUtf16(platform::asciiUpperCase(Root));
    std::u16string fileSystemName;
    // CheckDrive throws rather than returning false, so a missing or busy drive ends here with
    // FmtChkException before compression is asked for.
    CheckDrive(root, true, fileSystemName);
    if (!m_platform.fmifs.hasCompression()) {
        return false;
    }
    // All bits set asks for compression on and zero for off; any nonzero library result counts as
    // success.
    return m_platform.fmifs.library().enableVolumeCompression(root, Enable ? 0xFFFFFFFFu : 0u) != 0;
}

}  // namespace calvora::engine
