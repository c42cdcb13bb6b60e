#pragma once

#include "storage/client/disk_service_client.h"
#include "storage/seams/volume_mounts.h"

namespace calvora::storage::client {

// The private mounts for a process without rights: the disk service mounts the volume in a
// folder of its choosing, with the files this user's, and unmounts it when asked (or when this
// process goes). The same for the compressed attribute of an NTFS volume.
class VolumeMountsViaService final : public VolumeMounts {
public:
    explicit VolumeMountsViaService(DiskServiceClient& service);

    std::optional<std::string> mount(const std::string& devicePath) override;
    bool unmount(const std::string& devicePath) override;
    bool compress(const std::string& devicePath, bool enable) override;
    bool canCompress() const override;

private:
    // The service's answer of that name to the request, or none.
    std::optional<protocol::Message> ask(const protocol::Message& request,
                                         std::string_view answerName);

    DiskServiceClient& m_service;
};

}  // namespace calvora::storage::client
