#pragma once

#include <optional>
#include <string>
#include <string_view>

// The root of a drive as the engine and the format library take it: "E:\" for a drive with a
// letter, or the volume path "\\?\Volume{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}\" that Windows
// gives every volume, by which a volume without a letter is reached. Only the letters C to Z
// are for hard disks and sticks: a machine with more volumes than that reaches the others by
// their volume paths.
namespace calvora::platform {

class DriveRoot {
public:
    DriveRoot() = default;
    // A letter stands for its root "E:\", so every query that took a letter takes a root.
    DriveRoot(char letter) : m_letter(upper(letter)) {}  // NOLINT(google-explicit-constructor)

    // Drive number n (1 is A, 2 is B, ...) stands for its letter's root; empty outside A to Z.
    static DriveRoot ofDriveNumber(int driveNumber) {
        return driveNumber >= 1 && driveNumber <= 26
                   ? DriveRoot(static_cast<char>('A' + driveNumber - 1))
                   : DriveRoot();
    }

    // The volume path root of a volume id (36 characters, "xxxxxxxx-xxxx-...", any case).
    static std::optional<DriveRoot> ofVolume(std::string_view id) {
        if (!isVolumeId(id)) {
            return std::nullopt;
        }
        DriveRoot root;
        root.m_volumeId = lower(id);
        return root;
    }

    // Reads a root: a letter A to Z (any case) followed by ":" and whatever follows it, as the
    // engine has always taken "E:\"; or a whole volume path with or without its final
    // backslash, in any case (the engine raises the case of a root before it passes it on).
    // Anything else is none: no other form, no characters after the closing brace.
    static std::optional<DriveRoot> parse(std::string_view text) {
        if (text.size() >= 2 && text[1] == ':') {
            const char letter = upper(text[0]);
            if (letter < 'A' || letter > 'Z') {
                return std::nullopt;
            }
            return DriveRoot(letter);
        }
        constexpr std::string_view kPrefix = "\\\\?\\volume{";
        const std::size_t idEnd = kPrefix.size() + kIdLength;
        if (text.size() < idEnd + 1 || lower(text.substr(0, kPrefix.size())) != kPrefix ||
            text[idEnd] != '}' || (text.size() != idEnd + 1 && text.substr(idEnd + 1) != "\\")) {
            return std::nullopt;
        }
        return ofVolume(text.substr(kPrefix.size(), kIdLength));
    }
    static std::optional<DriveRoot> parse(std::u16string_view text) {
        std::string narrow;
        for (char16_t c : text) {
            if (c == 0 || c > 0x7F) {
                return std::nullopt;
            }
            narrow.push_back(static_cast<char>(c));
        }
        return parse(std::string_view(narrow));
    }

    bool empty() const { return m_letter == 0 && m_volumeId.empty(); }
    bool isVolumePath() const { return !m_volumeId.empty(); }
    // The drive letter, upper case; 0 for a volume path.
    char letter() const { return m_letter; }
    // The volume id in small letters; empty for a letter.
    const std::string& volumeId() const { return m_volumeId; }

    // "E:\" or "\\?\Volume{id}\".
    std::string text() const {
        if (m_letter != 0) {
            return std::string{m_letter, ':', '\\'};
        }
        return m_volumeId.empty() ? std::string() : "\\\\?\\Volume{" + m_volumeId + "}\\";
    }
    std::u16string text16() const {
        const std::string narrow = text();
        return std::u16string(narrow.begin(), narrow.end());
    }
    // What CreateFileW opens for the volume itself: "\\.\E:" or the volume path without its
    // final backslash.
    std::string devicePath() const {
        if (m_letter != 0) {
            return std::string("\\\\.\\") + m_letter + ":";
        }
        const std::string root = text();
        return root.empty() ? root : root.substr(0, root.size() - 1);
    }

    friend bool operator==(const DriveRoot&, const DriveRoot&) = default;

private:
    static constexpr std::size_t kIdLength = 36;

    static char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
    static std::string lower(std::string_view text) {
        std::string out(text);
        for (char& c : out) {
            c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        }
        return out;
    }
    // 8-4-4-4-12 hexadecimal digits.
    static bool isVolumeId(std::string_view id) {
        if (id.size() != kIdLength) {
            return false;
        }
        for (std::size_t i = 0; i < id.size(); ++i) {
            const char c = id[i];
            const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            const bool hex =
                (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            if (dash ? c != '-' : !hex) {
                return false;
            }
        }
        return true;
    }

    char m_letter = 0;
    std::string m_volumeId;
};

}  // namespace calvora::platform
