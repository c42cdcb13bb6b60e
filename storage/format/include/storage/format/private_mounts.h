#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "storage/seams/volume_mounts.h"

namespace calvora::storage::format {

// Who the files of a private mount belong to.
struct MountOwner {
    uid_t uid = 0;
    gid_t gid = 0;
};

// Where the private mount folders are made: a folder of root's, which others may pass through
// but not list; each mount gets a fresh folder of its own in it.
inline constexpr const char* kPrivateMountBase = "/run/calvora";

// The trusted system folders the mount tools are taken from (never PATH).
std::vector<std::string> trustedToolDirectories();

// Whether the NTFS compressed attribute can be set here: ntfs-3g is in a trusted folder.
bool ntfsCompressionAvailable();

// Mounts in this process, which needs root: the kernel's own driver where it has one (vfat,
// exfat, ntfs3), otherwise the FUSE driver (fusefat, exfat-fuse, ntfs-3g), always nosuid,
// nodev, noexec, with the files the owner's. Unmounts what it mounted when it goes.
class PrivateMounter final : public VolumeMounts {
public:
    explicit PrivateMounter(MountOwner owner, std::string baseFolder = kPrivateMountBase,
                            std::vector<std::string> toolDirectories = trustedToolDirectories());
    ~PrivateMounter() override;
    PrivateMounter(const PrivateMounter&) = delete;
    PrivateMounter& operator=(const PrivateMounter&) = delete;

    std::optional<std::string> mount(const std::string& devicePath) override;
    bool unmount(const std::string& devicePath) override;
    bool compress(const std::string& devicePath, bool enable) override;
    bool canCompress() const override;

    // Why the last call failed.
    const std::string& lastError() const { return m_error; }
    // The folder of the device's mount made here, or none.
    std::optional<std::string> folderOf(const std::string& devicePath) const;
    // Unmounts everything mounted here.
    void unmountAll();
    // Forgets the mounts made here that are gone (another program unmounted them, as a format
    // does), and removes their folders.
    void forgetUnmounted();

private:
    struct Mount {
        std::string device;
        std::string folder;
        pid_t fuseDaemon = -1;  // the FUSE driver's process; -1 for the kernel's driver
    };
    std::optional<Mount> mountWith(const std::string& devicePath, bool ntfs3gOnly);
    std::optional<std::string> newFolder();
    bool kernelMount(const std::string& device, const std::string& folder, const std::string& type,
                     const std::string& options);
    pid_t fuseMount(const std::string& device, const std::string& folder, const std::string& type,
                    const std::string& options);
    bool release(const Mount& mount);
    // A mount of this class without nosuid, nodev and noexec (a FUSE driver may leave them
    // out) gets them, or is undone.
    bool keepsNothingExecutable(const Mount& mount);

    MountOwner m_owner;
    std::string m_base;
    std::vector<std::string> m_toolDirectories;
    std::vector<Mount> m_mounts;
    std::string m_error;
};

}  // namespace calvora::storage::format
