/*
 * Declares the FormatLibrary that binds fmifs.dll at runtime. The module handle lives in m_module,
 * set by load() and given up by release().
 */
#pragma once

#include "platform/format_library.h"

namespace calvora::platform::win32 {

// fmifs.dll bound with LoadLibraryA and GetProcAddress.
class Win32FormatLibrary final : public FormatLibrary {
public:
    Win32FormatLibrary() = default;
    ~Win32FormatLibrary() override;
    // Copying is deleted so that only one object holds m_module.
    Win32FormatLibrary(const Win32FormatLibrary&) = delete;
    Win32FormatLibrary& operator=(const Win32FormatLibrary&) = delete;

    bool load(std::string_view libraryName) override;
    bool hasEntry(std::string_view entryName) const override;
    void formatEx(const FormatExArguments& arguments, FormatCallback callback) override;
    std::uint8_t enableVolumeCompression(std::u16string_view root, std::uint32_t enable) override;
    void release() override;

private:
    // Returns an untyped pointer, so the caller must cast it to the export's function type before
    // calling it.
    void* entry(std::string_view entryName) const;

    void* m_module = nullptr;  // HMODULE
};

}  // namespace calvora::platform::win32
