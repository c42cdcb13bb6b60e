/*
 * Loads a formatting library by name and calls its FormatEx and EnableVolumeCompession entries
 * through the library's own prototypes. load() frees any earlier module first, and entry()
 * resolves exports only while a module is loaded, so until load() succeeds formatEx does nothing
 * and enableVolumeCompression returns 0. Text arguments become wide strings held in locals, which
 * the library may change, for the length of each call.
 */
#include "platform/win32/win32_format_library.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace calvora::platform::win32 {

namespace {

// The library's own prototypes: every text argument is a mutable UTF-16 string, the Boolean
// is a 32-bit BOOL and the result of the compression entry a one-byte BOOLEAN.
using FormatExEntry = void(WINAPI*)(PWCHAR root, DWORD mediaFlag, PWCHAR fileSystem, PWCHAR label,
                                    BOOL quickFormat, DWORD clusterSize, FormatCallback callback);
using CompressionEntry = BOOLEAN(WINAPI*)(PWCHAR root, DWORD enable);

template <typename Entry>
Entry entryAs(void* address) {
    // The address GetProcAddress gave goes through a plain function pointer type before it becomes
    // the wanted entry type.
    return reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(address));
}

}  // namespace

Win32FormatLibrary::~Win32FormatLibrary() {
    release();
}

bool Win32FormatLibrary::load(std::string_view libraryName) {
    release();
    const auto name = terminated(libraryName);
    if (!name || name->empty()) {
        return false;
    }
    m_module = ::LoadLibraryA(name->c_str());
    return m_module != nullptr;
}

void* Win32FormatLibrary::entry(std::string_view entryName) const {
    const auto name = terminated(entryName);
    if (m_module == nullptr || !name) {
        return nullptr;
    }
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(m_module), name->c_str()));
}

bool Win32FormatLibrary::hasEntry(std::string_view entryName) const {
    return entry(entryName) != nullptr;
}

void Win32FormatLibrary::formatEx(const FormatExArguments& arguments, FormatCallback callback) {
    const auto formatEx = entryAs<FormatExEntry>(entry("FormatEx"));
    if (formatEx == nullptr) {
        return;
    }
    // Only once FormatEx is found: a whole-stick request formats nothing, calls the callback once
    // with finished left 0, and skips FormatEx.
    if (arguments.wholeStick) {
        // fmifs.dll formats volumes; it makes no partition tables.
        std::uint8_t finished = 0;
        callback(11, 0, &finished);
        return;
    }
    std::wstring root = toWide(arguments.root);
    std::wstring fileSystem = toWide(arguments.fileSystemName);
    std::wstring label = toWide(arguments.label);
    // mediaFlag, clusterSize and the callback go to the library unchanged, and quickFormat becomes
    // a 32-bit BOOL.
    formatEx(root.data(), arguments.mediaFlag, fileSystem.data(), label.data(),
             static_cast<BOOL>(arguments.quickFormat), arguments.clusterSize, callback);
}

std::uint8_t Win32FormatLibrary::enableVolumeCompression(std::u16string_view root,
                                                         std::uint32_t enable) {
    const auto compress = entryAs<CompressionEntry>(entry("EnableVolumeCompession"));
    if (compress == nullptr) {
        return 0;
    }
    std::wstring text = toWide(root);
    return compress(text.data(), enable);
}

void Win32FormatLibrary::release() {
    // Resetting m_module lets load() and the destructor call release() again without freeing
    // twice.
    if (m_module != nullptr) {
        ::FreeLibrary(static_cast<HMODULE>(m_module));
        m_module = nullptr;
    }
}

}  // namespace calvora::platform::win32
