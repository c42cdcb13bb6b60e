#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/help_viewer/sitemap.h"

struct chmFile;

namespace calvora::services::help_viewer {

// A compiled help file (.chm) opened read-only through chmlib. Paths inside it start with "/";
// a path given without one is taken from the top.
class ChmArchive {
public:
    // Objects larger than this are not read: a help page or picture is never near it.
    static constexpr std::uint64_t kMaxObjectBytes = 64u * 1024 * 1024;

    // Nothing when the file is missing or is not a compiled help file.
    static std::unique_ptr<ChmArchive> open(const std::string& path);
    ~ChmArchive();
    ChmArchive(const ChmArchive&) = delete;
    ChmArchive& operator=(const ChmArchive&) = delete;

    std::optional<std::string> read(std::string_view path) const;
    // The ordinary files (no "#" or "$" system objects), in the archive's order.
    std::vector<std::string> files() const;

    // From the file's system information, else the best guess from its files.
    const std::string& defaultTopic() const { return m_defaultTopic; }
    const std::string& contentsFile() const { return m_contentsFile; }
    // Bytes in the file's code page.
    const std::string& title() const { return m_title; }
    // The Windows language identifier the file was compiled for (0 when not recorded).
    std::uint32_t languageId() const { return m_languageId; }
    // The table of contents; empty when the file has none.
    std::vector<ContentsEntry> contents() const;

private:
    explicit ChmArchive(chmFile* handle);
    void readSystemInformation();
    void guessMissingInformation();

    chmFile* m_handle;
    std::string m_defaultTopic;
    std::string m_contentsFile;
    std::string m_title;
    std::uint32_t m_languageId = 0;
};

// "/" + path unless it already starts with "/".
std::string archivePath(std::string_view path);

}  // namespace calvora::services::help_viewer
