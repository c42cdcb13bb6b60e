#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace calvora::lab {

// Where a disk of the guest sits.
enum class Bus {
    Usb,     // a stick on the xHCI controller (usb-bot with a SCSI disk of its own vendor/model)
    UsbHub,  // the same behind one of the guest's USB hubs (LabDisk::hub)
    Virtio,  // a virtio disk: fixed
    Ahci,    // a SATA disk on the board's AHCI controller: fixed
};

struct LabDisk {
    std::string id;  // qemu's device id; the image file is <work folder>/<id>.img
    Bus bus = Bus::Usb;
    // For Bus::UsbHub: which hub, 1 to 4, each on a port of the controller of its own (8, 7,
    // 6, 5) with 8 ports.
    int hub = 1;
    std::uint64_t size = 64ull << 20;
    bool readOnly = false;  // a write-protected medium
    // At most this many bytes a second written (qemu's throttling), as a slow stick; 0: as
    // fast as the host's file takes them.
    std::uint64_t writeBytesPerSecond = 0;
    // A fake-capacity stick: it claims `size` bytes but holds only this many, and a write past
    // them lands at the offset modulo that, as cheap sticks with a forged capacity do. Its
    // image is the file of the FUSE fake stick (tests/storage/fake_stick_fuse) on the host,
    // held in that program's memory. 0: an ordinary stick.
    std::uint64_t realBytes = 0;
    std::string vendor = "CALVORA";
    std::string model = "LAB STICK";
    // Run on the host over the new image before the guest starts, with its path in $IMAGE
    // (an old file system, a partition table); empty for a blank medium.
    std::string hostPrepare;
};

struct GuestRun {
    int exitCode = -1;  // -1: the command did not end in time
    std::string out;
    std::string err;
};

// One guest of the lab: Debian's kernel booted by qemu (TCG) with the host's root as its
// read-only userland, systemd-udevd running, and the disks a test asks for. Commands run in the
// guest as root through the agent (tests/lab/guest-agent); QMP plugs and pulls devices while
// they run. The guest's console is <work folder>/console.log.
class LabGuest final {
public:
    // Why no guest can be booted here (qemu or the prepared kernel missing), or empty.
    static std::string unavailableReason();

    // Makes each disk's image (sparse, unless it exists already in the work folder) and boots;
    // throws when the guest does not become ready.
    LabGuest(const std::string& name, std::vector<LabDisk> disks);
    ~LabGuest();
    LabGuest(const LabGuest&) = delete;
    LabGuest& operator=(const LabGuest&) = delete;

    // The host folder of this guest's files, and of one disk's image.
    static std::string workFolder(const std::string& name);
    std::string imagePath(const std::string& id) const;

    // Runs a shell script in the guest (cwd /run/lab, the work folder's share/); waits for it.
    GuestRun run(const std::string& script,
                 std::chrono::seconds timeout = std::chrono::seconds(120));
    // Starts a script and returns at once; wait() collects it.
    int start(const std::string& script);
    GuestRun wait(int command, std::chrono::seconds timeout = std::chrono::seconds(120));
    // Whether the guest has made this file in its share (/run/lab) yet.
    bool shareHas(const std::string& name) const;
    // What a file of the share holds now (empty when it is not there).
    std::string shareFile(const std::string& name) const;
    // What a started command has written to its stderr so far.
    std::string errorSoFar(int command) const;

    // One QMP command; its answer line. Throws on an error answer.
    std::string qmp(const std::string& execute, const std::string& arguments = "{}");
    // A stick plugged into the running guest (usb-storage on the xHCI bus), and one pulled.
    void plug(const LabDisk& disk);
    void pull(const std::string& id);

    // The share folder as the guest sees it.
    static constexpr const char* kGuestShare = "/run/lab";

private:
    void makeImage(const LabDisk& disk);
    void mountFakeStick(const LabDisk& disk);
    void unmountFakeSticks();
    std::vector<std::string> qemuArguments() const;
    std::string qmpSocket() const;
    void connectQmp();
    void waitUntilReady();
    std::string readQmpAnswer();
    void stop();

    std::string m_name;
    std::string m_work;
    std::vector<LabDisk> m_disks;
    pid_t m_qemu = -1;
    bool m_ready = false;
    int m_qmp = -1;
    std::string m_qmpBuffer;
    int m_nextCommand = 1;
    struct FakeStick {
        pid_t pid;
        std::string mountPoint;
    };
    std::vector<FakeStick> m_fakeSticks;
};

// The program of the build tree (its absolute path, valid in the guest too).
std::string buildProgram(const std::string& relativePath);

}  // namespace calvora::lab
