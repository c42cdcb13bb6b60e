#pragma once

#include <string>

#include "platform/capacity_check_choice.h"
#include "platform/format_library.h"
#include "storage/client/disk_service_client.h"
#include "storage/format/format_plan.h"
#include "storage/seams/volume_devices.h"

namespace calvora::storage::client {

// The format library as a process without rights binds it: "FormatEx" on a block device runs
// in the disk service and its callbacks come back here, code for code, to the engine's
// callback (whose answer goes back, so Abort reaches the service at its next callback). Image
// files, and drives without a device, stay with the in-process library, which needs no rights
// for them.
class FormatLibraryViaService final : public platform::FormatLibrary,
                                      public platform::CapacityCheckChoice {
public:
    FormatLibraryViaService(DiskServiceClient& service, VolumeDevices& devices,
                            platform::FormatLibrary& inProcess, std::string oemCodePage,
                            bool allowFixedDrives = false);

    bool load(std::string_view libraryName) override;
    bool hasEntry(std::string_view entryName) const override;
    void formatEx(const platform::FormatExArguments& arguments,
                  platform::FormatCallback callback) override;
    std::uint8_t enableVolumeCompression(std::u16string_view root, std::uint32_t enable) override;
    void release() override;
    // For the service's runs and, for image files, the in-process library's.
    void setCapacityCheck(bool check) override;

    // Every check the service makes before its first write, and nothing else: the refusal,
    // or none. For a device only (image files are checked in-process).
    std::optional<format::PlanRefusal> refusalOf(const platform::FormatExArguments& arguments);

private:
    std::optional<protocol::FormatRequestFields> requestFor(
        const platform::FormatExArguments& arguments);
    void relayRun(platform::FormatCallback callback);

    DiskServiceClient& m_service;
    VolumeDevices& m_devices;
    platform::FormatLibrary& m_inProcess;
    platform::CapacityCheckChoice* m_inProcessCheck = nullptr;
    std::string m_oemCodePage;
    bool m_allowFixedDrives;
    bool m_checkCapacity = false;
    bool m_loaded = false;
};

}  // namespace calvora::storage::client
