#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/capacity_check_choice.h"
#include "platform/format_library.h"
#include "storage/format/format_plan.h"
#include "storage/format/format_zeroing.h"
#include "storage/seams/volume_devices.h"
#include "storage/seams/volume_mounts.h"

namespace calvora::storage::format {

struct LinuxFormatOptions {
    // Where the mkfs tools are looked for, in order.
    std::vector<std::string> toolDirectories;
    ZeroMethod zeroMethod = ZeroMethod::Fastest;
    // The OEM code page (iconv name) of the callback's text and of FAT labels.
    std::string oemCodePage = "CP437";
    // Fixed drives are formatted only when the caller allows them for this run; the disks the
    // running system stands on never are.
    bool allowFixedDrives = false;
    // Where an NTFS volume's compression is switched on; none: "EnableVolumeCompession" is
    // not offered.
    VolumeMounts* mounts = nullptr;
    // A full format first checks the drive for bad and fake capacity (storage/capacity_check.h)
    // and ends unsuccessfully, with the file system written, when the check finds faults.
    bool checkCapacity = false;

    static LinuxFormatOptions defaults(std::string oemCodePage);
};

// The format library's "FormatEx" on Linux. A drive letter reaches a device only through the
// drive table (VolumeDevices), so nothing without a letter is touched; the disks the running
// system stands on never are, and fixed drives only when the caller allows them. A full format
// zeros the whole volume first, then the mkfs tool of the file system writes it; the tool's lines
// come back as text. Everything, callbacks included, happens on the calling thread, with a callback
// at least every 100 ms.
//
// Every request is checked before the first byte is written: a refused request leaves the
// medium exactly as it was. A full format stopped (or failed) while zeroing gets a fresh
// empty file system of the requested kind before the failure is reported, so the stick is
// never left without one.
class LinuxFormatLibrary final : public platform::FormatLibrary,
                                 public platform::CapacityCheckChoice {
public:
    LinuxFormatLibrary(VolumeDevices& devices, LinuxFormatOptions options);

    // Loads only "fmifs.dll" (in any case, as Windows does).
    bool load(std::string_view libraryName) override;
    // "Chkdsk" and "FormatEx"; "EnableVolumeCompession" where the mounts can compress.
    bool hasEntry(std::string_view entryName) const override;
    void formatEx(const platform::FormatExArguments& arguments,
                  platform::FormatCallback callback) override;
    // Runs every check "FormatEx" makes before its first write, and nothing else: no write, no
    // unmount. An image file is judged as if it had plannedImageBytes (one about to be made
    // or resized). The refusal "FormatEx" would report, or none.
    std::optional<PlanRefusal> refusalOf(const platform::FormatExArguments& arguments,
                                         std::optional<std::uint64_t> plannedImageBytes);
    // Sets the compressed attribute of the NTFS volume's root folder (through ntfs-3g, on a
    // private mount), so what is written there afterwards is compressed, as Windows does.
    std::uint8_t enableVolumeCompression(std::u16string_view root, std::uint32_t enable) override;
    void release() override;
    void setCapacityCheck(bool check) override;

private:
    VolumeDevices& m_devices;
    LinuxFormatOptions m_options;
    bool m_loaded = false;
};

}  // namespace calvora::storage::format
