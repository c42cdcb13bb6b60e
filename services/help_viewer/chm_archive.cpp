/*
 * Reads CHM help files through chm_lib. Opening an archive reads the #SYSTEM object for the
 * contents file, default topic, title and language id. If the topic or contents file is missing or
 * cannot be read, it is then guessed from the archive's file list. read resolves an object by
 * absolute path, refuses objects above kMaxObjectBytes and returns the object only when it was
 * retrieved in full. The archive owns the chm_lib handle and closes it in the destructor.
 */
#include "services/help_viewer/chm_archive.h"

#include <chm_lib.h>

namespace calvora::services::help_viewer {
namespace {

// Record codes of the #SYSTEM object.
constexpr std::uint16_t kContentsFile = 0;
constexpr std::uint16_t kDefaultTopic = 2;
constexpr std::uint16_t kTitle = 3;
constexpr std::uint16_t kLocale = 4;

// Little-endian, so bytes 0x34 0x12 give 0x1234. The caller must keep at + 1 inside the string.
std::uint16_t le16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

std::uint32_t le32(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(le16(bytes, at)) |
           (static_cast<std::uint32_t>(le16(bytes, at + 2)) << 16);
}

// A record's text ends at its first zero byte.
std::string recordText(const std::string& bytes, std::size_t at, std::size_t length) {
    // Called only after the record has been bounds-checked, so the whole length is available.
    std::string text = bytes.substr(at, length);
    if (auto zero = text.find('\0'); zero != std::string::npos) {
        text.resize(zero);
    }
    return text;
}

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = text[text.size() - suffix.size() + i];
        // Lowercases ASCII letters only, so the suffix must already be lower-case.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
        if (c != suffix[i]) {
            return false;
        }
    }
    return true;
}

int collectFile(chmFile*, chmUnitInfo* info, void* context) {
    const std::string_view path(info->path);
    // Skips the root, directory entries ending in '/', and entries starting "/#" or "/$".
    // Enumeration always continues.
    if (path.size() > 1 && path.back() != '/' && path[1] != '#' && path[1] != '$') {
        static_cast<std::vector<std::string>*>(context)->emplace_back(path);
    }
    return CHM_ENUMERATOR_CONTINUE;
}

}  // namespace

// For example, "a.htm" becomes "/a.htm", "/a.htm" is unchanged, and an empty path becomes "/".
std::string archivePath(std::string_view path) {
    if (!path.empty() && path.front() == '/') {
        return std::string(path);
    }
    return "/" + std::string(path);
}

std::unique_ptr<ChmArchive> ChmArchive::open(const std::string& path) {
    chmFile* handle = chm_open(path.c_str());
    if (handle == nullptr) {
        return nullptr;
    }
    std::unique_ptr<ChmArchive> archive(new ChmArchive(handle));
    // The order matters: the guesses check the values that the #SYSTEM read set.
    archive->readSystemInformation();
    archive->guessMissingInformation();
    return archive;
}

ChmArchive::ChmArchive(chmFile* handle) : m_handle(handle) {}

ChmArchive::~ChmArchive() {
    chm_close(m_handle);
}

std::optional<std::string> ChmArchive::read(std::string_view path) const {
    const std::string full = archivePath(path);
    chmUnitInfo info{};
    // A path that is too long, fails to resolve or names an object larger than kMaxObjectBytes is
    // refused before any buffer is allocated.
    if (full.size() > CHM_MAX_PATHLEN ||
        chm_resolve_object(m_handle, full.c_str(), &info) != CHM_RESOLVE_SUCCESS ||
        info.length > kMaxObjectBytes) {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(info.length), '\0');
    // An empty object is returned as an empty string without a retrieve call.
    if (info.length == 0) {
        return bytes;
    }
    const LONGINT64 got =
        chm_retrieve_object(m_handle, &info, reinterpret_cast<unsigned char*>(bytes.data()), 0,
                            static_cast<LONGINT64>(info.length));
    // A short read yields nothing rather than partial data.
    if (got != static_cast<LONGINT64>(info.length)) {
        return std::nullopt;
    }
    return bytes;
}

std::vector<std::string> ChmArchive::files() const {
    std::vector<std::string> found;
    chm_enumerate(m_handle, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, collectFile, &found);
    return found;
}

void ChmArchive::readSystemInformation() {
    const auto system = read("/#SYSTEM");
    if (!system) {
        return;
    }
    // A version number, then records of a 16-bit code, a 16-bit length and the data.
    std::size_t at = 4;
    // Each record needs four header bytes. The loop stops when fewer remain, or when a record's
    // data would run past the end.
    while (at + 4 <= system->size()) {
        const std::uint16_t code = le16(*system, at);
        const std::size_t length = le16(*system, at + 2);
        at += 4;
        if (at + length > system->size()) {
            break;
        }
        switch (code) {
            case kContentsFile:
                m_contentsFile = archivePath(recordText(*system, at, length));
                break;
            case kDefaultTopic:
                m_defaultTopic = archivePath(recordText(*system, at, length));
                break;
            case kTitle:
                m_title = recordText(*system, at, length);
                break;
            case kLocale:
                // A locale record shorter than four bytes is ignored.
                if (length >= 4) {
                    m_languageId = le32(*system, at);
                }
                break;
            default:
                break;
        }
        at += length;
    }
}

void ChmArchive::guessMissingInformation() {
    // A recorded name counts as missing when its object cannot be read.
    const bool needTopic = m_defaultTopic.empty() || !read(m_defaultTopic);
    const bool needContents = m_contentsFile.empty() || !read(m_contentsFile);
    if (!needTopic && !needContents) {
        return;
    }
    if (needTopic) {
        m_defaultTopic.clear();
    }
    if (needContents) {
        m_contentsFile.clear();
    }
    // Files are taken in enumeration order. The first .htm or .html file becomes the topic, but
    // any "/index.html" overrides it, and the last one found wins. For example, "/a.htm" followed
    // by "/sub/index.html" gives "/sub/index.html".
    for (const std::string& file : files()) {
        if (needTopic && m_defaultTopic.empty() &&
            (endsWithNoCase(file, ".html") || endsWithNoCase(file, ".htm"))) {
            m_defaultTopic = file;
        }
        if (needTopic && endsWithNoCase(file, "/index.html")) {
            m_defaultTopic = file;
        }
        // The first .hhc file found becomes the contents file.
        if (needContents && m_contentsFile.empty() && endsWithNoCase(file, ".hhc")) {
            m_contentsFile = file;
        }
    }
}

std::vector<ContentsEntry> ChmArchive::contents() const {
    if (m_contentsFile.empty()) {
        return {};
    }
    const auto text = read(m_contentsFile);
    return text ? parseSitemap(*text) : std::vector<ContentsEntry>{};
}

}  // namespace calvora::services::help_viewer
