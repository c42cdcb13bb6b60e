/*
 * Gives random-access reading and writing of bytes in an existing file. openExisting opens it for
 * reading and writing while others may only read it, and wraps the handle in Win32ByteFile, which
 * owns it until close() or destruction. read and write both seek to an absolute position and then
 * move the span through transfer() in pieces of at most kLargestTransfer bytes. After close() the
 * handle is INVALID_HANDLE_VALUE, so size, read and write fail and a further close() answers true.
 */
#include <windows.h>

#include "platform/win32/wide_text.h"
#include "platform/win32/win32_file_operations.h"

namespace calvora::platform::win32 {

namespace {

// ReadFile and WriteFile move at most 4 GiB - 1 per call.
constexpr std::size_t kLargestTransfer = 1u << 30;

class Win32ByteFile final : public ByteFile {
public:
    explicit Win32ByteFile(HANDLE handle) : m_handle(handle) {}
    ~Win32ByteFile() override { close(); }
    Win32ByteFile(const Win32ByteFile&) = delete;
    Win32ByteFile& operator=(const Win32ByteFile&) = delete;

    std::optional<std::uint64_t> size() override {
        LARGE_INTEGER size{};
        if (m_handle == INVALID_HANDLE_VALUE || !::GetFileSizeEx(m_handle, &size)) {
            return std::nullopt;
        }
        return static_cast<std::uint64_t>(size.QuadPart);
    }

    bool read(std::uint64_t position, std::span<char> bytes) override {
        return transfer(position, bytes, [this](char* data, DWORD wanted, DWORD* done) {
            return ::ReadFile(m_handle, data, wanted, done, nullptr);
        });
    }

    bool write(std::uint64_t position, std::span<const char> bytes) override {
        return transfer(position, bytes, [this](const char* data, DWORD wanted, DWORD* done) {
            return ::WriteFile(m_handle, data, wanted, done, nullptr);
        });
    }

    bool close() override {
        if (m_handle == INVALID_HANDLE_VALUE) {
            return true;
        }
        const bool closed = ::CloseHandle(m_handle) != FALSE;
        m_handle = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    // Seeks, then moves all of bytes in pieces; false when a piece fails or moves nothing
    // (the end of the file for a read).
    template <typename Byte, typename Move>
    bool transfer(std::uint64_t position, std::span<Byte> bytes, Move move) {
        if (!seek(position)) {
            return false;
        }
        while (!bytes.empty()) {
            // A 3 GiB span takes three 1 GiB steps, and a shorter step just advances the span by
            // done.
            const DWORD wanted = static_cast<DWORD>(std::min(bytes.size(), kLargestTransfer));
            DWORD done = 0;
            // A read that moves zero bytes is at the end of the file, so a span reaching past the
            // end fails instead of looping forever.
            if (!move(bytes.data(), wanted, &done) || done == 0) {
                return false;
            }
            bytes = bytes.subspan(done);
        }
        return true;
    }

    bool seek(std::uint64_t position) {
        LARGE_INTEGER distance{};
        distance.QuadPart = static_cast<LONGLONG>(position);
        return m_handle != INVALID_HANDLE_VALUE &&
               ::SetFilePointerEx(m_handle, distance, nullptr, FILE_BEGIN) != FALSE;
    }

    HANDLE m_handle;
};

}  // namespace

std::unique_ptr<ByteFile> Win32ByteFiles::openExisting(std::string_view path) {
    const auto text = terminated(path);
    // An empty path, or one that terminated() rejects, gives nullptr before any file call.
    if (!text || text->empty()) {
        return nullptr;
    }
    const HANDLE handle =
        ::CreateFileA(text->c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    return std::make_unique<Win32ByteFile>(handle);
}

}  // namespace calvora::platform::win32
