/*
 * Tells whether the current user acts as a member of the built-in Administrators group. On NT
 * platforms it opens the thread's token, or the process's when the thread has none, builds the
 * Administrators SID and walks the token's groups for a match not marked deny-only; on other
 * platforms it answers true. Token and Sid own what the API calls fill through out() and release
 * it on every return and throw. Failing to open the token gives false, while later API failures
 * throw std::system_error.
 */
#include "platform/win32/win32_administrator_rights.h"

#include <windows.h>

#include <system_error>
#include <vector>

namespace calvora::platform::win32 {

namespace {

class Token {
public:
    Token() = default;
    ~Token() {
        if (m_handle != nullptr) {
            ::CloseHandle(m_handle);
        }
    }
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;
    PHANDLE out() { return &m_handle; }
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle = nullptr;
};

class Sid {
public:
    Sid() = default;
    ~Sid() {
        if (m_sid != nullptr) {
            ::FreeSid(m_sid);
        }
    }
    Sid(const Sid&) = delete;
    Sid& operator=(const Sid&) = delete;
    PSID* out() { return &m_sid; }
    PSID get() const { return m_sid; }

private:
    PSID m_sid = nullptr;
};

// Reads GetLastError's code, so it must run before any other call can change it.
[[noreturn]] void throwLastError(const char* what) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), what);
}

// An error other than ERROR_NO_TOKEN from the thread token gives false, with no fallback to the
// process token.
bool openToken(Token& token) {
    // The thread's own token is asked with the process's rights (open as self).
    if (::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, token.out())) {
        return true;
    }
    return ::GetLastError() == ERROR_NO_TOKEN &&
           ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.out());
}

}  // namespace

bool Win32AdministratorRights::HasAdministratorRights() {
    if (m_system.platformId() != kPlatformWin32Nt) {
        return true;  // Windows 95 to Me know no administrators
    }
    Token token;
    if (!openToken(token)) {
        return false;
    }
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    Sid administrators;
    if (!::AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                    DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                    administrators.out())) {
        throwLastError("AllocateAndInitializeSid");
    }
    DWORD size = 0;
    // The first call, with no buffer, only asks for the size: a success or any error other than
    // ERROR_INSUFFICIENT_BUFFER throws.
    if (::GetTokenInformation(token.get(), TokenGroups, nullptr, 0, &size) ||
        ::GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        throwLastError("GetTokenInformation");
    }
    // Aligned for the pointers inside TOKEN_GROUPS.
    std::vector<std::uint64_t> buffer((size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
    // The buffer was rounded up to whole 8-byte elements, e.g. 100 bytes asked gives 13 elements
    // or 104 bytes, so it holds all of size.
    if (!::GetTokenInformation(token.get(), TokenGroups, buffer.data(), size, &size)) {
        throwLastError("GetTokenInformation");
    }
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
    for (DWORD i = 0; i < groups->GroupCount; ++i) {
        const SID_AND_ATTRIBUTES& group = groups->Groups[i];
        // An entry marked deny-only can only deny access, so it does not count as membership.
        if (::EqualSid(group.Sid, administrators.get()) &&
            (group.Attributes & SE_GROUP_USE_FOR_DENY_ONLY) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace calvora::platform::win32
