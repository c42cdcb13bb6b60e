#include "loop_sticks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>

#include "storage/format/kernel_partitions.h"
#include "test_shell.h"

namespace calvora::testing {
namespace fs = std::filesystem;
namespace {

// Far more loop numbers than this machine's users hold at once.
constexpr int kLoopNumbers = 256;

std::string loopPath(int number) {
    return "/dev/loop" + std::to_string(number);
}

int loopNumber(const std::string& loop) {
    return std::stoi(loop.substr(std::string("/dev/loop").size()));
}

// The file the kernel reads behind the loop device; empty when it is not bound.
std::string backingFileOf(const std::string& loop) {
    std::ifstream in("/sys/block/" + fs::path(loop).filename().string() + "/loop/backing_file");
    std::string file;
    std::getline(in, file);
    return file;
}

// Removes the partitions through the disk's descriptor until none is left or the time is up
// (a probe or an unmount beside the test may hold one for a moment).
std::vector<std::string> removePartitionsThrough(int fd, const std::string& disk,
                                                 std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::vector<std::string> left;
    for (;;) {
        left.clear();
        for (const storage::format::KernelPartition& partition :
             storage::format::kernelPartitions(disk)) {
            if (fd < 0 || storage::format::deleteKernelPartition(fd, partition.number) != 0) {
                left.push_back(disk + "p" + std::to_string(partition.number));
            }
        }
        if (left.empty() || std::chrono::steady_clock::now() >= deadline) {
            return left;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::vector<std::string> removePartitionsWithin(const std::string& disk,
                                                std::chrono::milliseconds patience) {
    const int fd = ::open(disk.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<std::string> left = removePartitionsThrough(fd, disk, patience);
    if (fd >= 0) {
        ::close(fd);
    }
    return left;
}

// Removes the partitions listed for an unbound loop number, holding it exclusively so nobody
// binds it meanwhile; false when someone is binding it just now.
bool removePartitionsOfFreeNumber(const std::string& loop, std::vector<std::string>& held) {
    const int fd = ::open(loop.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool free = backingFileOf(loop).empty();
    if (free) {
        held = removePartitionsThrough(fd, loop, std::chrono::milliseconds(200));
    }
    ::close(fd);
    return free;
}

// Partitions listed for loop numbers nothing is bound to were left by an earlier user. They
// go before the test looks at the drives, or the next device on the number would find them.
void removeLeftoversOfFreeNumbers() {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/sys/block", error)) {
        const std::string name = entry.path().filename().string();
        const std::string loop = "/dev/" + name;
        if (!name.starts_with("loop") || !backingFileOf(loop).empty() ||
            storage::format::kernelPartitions(loop).empty()) {
            continue;
        }
        std::vector<std::string> held;
        if (removePartitionsOfFreeNumber(loop, held)) {
            std::cerr << "[ loop     ] unbound " << loop
                      << " carried partitions an earlier user left: "
                      << (held.empty() ? "removed" : "some are held") << "\n";
        }
    }
}

// Binds the loop number to the image; the errno (EBUSY: the number is taken) when it cannot.
int bindNumber(int number, const std::string& image, const LoopOptions& options) {
    const std::string loop = loopPath(number);
    if (!fs::exists("/sys/block/loop" + std::to_string(number))) {
        const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        if (control >= 0) {
            ::ioctl(control, LOOP_CTL_ADD, number);
            ::close(control);
        }
    }
    const int file = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
    if (file < 0) {
        return errno;
    }
    const int device = ::open(loop.c_str(), O_RDWR | O_CLOEXEC);
    if (device < 0) {
        ::close(file);
        return EBUSY;  // a number going away: another one will do
    }
    loop_config config{};
    config.fd = static_cast<std::uint32_t>(file);
    config.block_size = options.sectorSize;
    config.info.lo_flags = 0;
    if (options.directIo) {
        config.info.lo_flags |= LO_FLAGS_DIRECT_IO;
    }
    if (options.readOnly) {
        config.info.lo_flags |= LO_FLAGS_READ_ONLY;
    }
    std::strncpy(reinterpret_cast<char*>(config.info.lo_file_name), image.c_str(),
                 LO_NAME_SIZE - 1);
    // Busy when another took the number since the look at sysfs.
    const int refusal = ::ioctl(device, LOOP_CONFIGURE, &config) == 0 ? 0 : errno;
    ::close(device);
    ::close(file);
    return refusal;
}

void clearLoop(const std::string& loop) {
    const int fd = ::open(loop.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        // The binding goes when the last opener closes: at once unless a scan beside holds it.
        ::ioctl(fd, LOOP_CLR_FD, 0);
        ::close(fd);
    }
}

}  // namespace

std::string loopSticksUnavailable(const std::vector<std::string>& tools) {
    if (::geteuid() != 0) {
        return "loop devices need root";
    }
    for (const std::string& tool : tools) {
        if (!haveTool(tool)) {
            return tool + " is needed";
        }
    }
    return {};
}

std::vector<std::string> kernelPartitionsOf(const std::string& disk) {
    std::vector<std::string> paths;
    for (const storage::format::KernelPartition& partition :
         storage::format::kernelPartitions(disk)) {
        paths.push_back(disk + "p" + std::to_string(partition.number));
    }
    return paths;
}

std::vector<std::string> removeKernelPartitions(const std::string& disk) {
    return removePartitionsWithin(disk, std::chrono::seconds(3));
}

// The folder's name carries the pid: scripts/machine-check detaches what a test that is gone
// left attached over it.
LoopSticks::LoopSticks(const std::string& prefix) {
    std::string pattern =
        (fs::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()) + "-XXXXXX"))
            .string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "no folder " << pattern << ": " << std::strerror(errno);
    }
    m_folder = pattern;
    if (::geteuid() == 0) {
        removeLeftoversOfFreeNumbers();
    }
    // As a folder made the ordinary way: the tests' ordinary user may reach what is in it.
    std::error_code ignored;
    fs::permissions(m_folder,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    ignored);
}

LoopSticks::~LoopSticks() {
    detachAll();
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
}

std::string LoopSticks::stick(const std::string& name, const std::string& label,
                              const std::string& data) {
    return shapedStick(name, [&](const std::string& image) {
        shell("mkfs.fat -F 32 -n " + label + " " + image);
        if (!data.empty()) {
            std::ofstream(image, std::ios::in | std::ios::out | std::ios::binary).seekp(40 << 20)
                << data;
        }
    });
}

std::string LoopSticks::shapedStick(const std::string& name,
                                    const std::function<void(const std::string& image)>& shape) {
    const std::string file = image(name, 64 << 20);
    shape(file);
    return attach(file);
}

std::string LoopSticks::image(const std::string& name, std::uint64_t bytes) {
    const std::string path = (m_folder / name).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc).close();
    std::error_code error;
    fs::resize_file(path, bytes, error);
    EXPECT_FALSE(error) << path << ": " << error.message();
    return path;
}

std::string LoopSticks::ownImage(const std::string& image) const {
    std::error_code error;
    const fs::path file = fs::canonical(image, error);
    const std::string folder = fs::canonical(m_folder, error).string() + "/";
    if (error || !file.string().starts_with(folder) || !fs::is_regular_file(file)) {
        ADD_FAILURE() << "refusing to attach " << image << ": not an image file in " << folder;
        return {};
    }
    return file.string();
}

std::string LoopSticks::attach(const std::string& image, LoopOptions options) {
    const std::string file = ownImage(image);
    if (file.empty()) {
        return {};
    }
    int refusal = 0;
    for (int number = 0; number < kLoopNumbers; ++number) {
        if (m_passedOver.contains(number) || !backingFileOf(loopPath(number)).empty()) {
            continue;
        }
        const std::string loop = attachAt(number, file, options, refusal);
        if (!loop.empty()) {
            return loop;
        }
        if (refusal != 0 && refusal != EBUSY) {
            break;  // not the number: the image or the options
        }
    }
    ADD_FAILURE() << "no loop device for " << image << ": "
                  << (refusal != 0 ? std::strerror(refusal) : "every number is taken");
    return {};
}

// Binds the number to the image when nobody holds it; removes what an earlier user left on it.
std::string LoopSticks::attachAt(int number, const std::string& image, const LoopOptions& options,
                                 int& refusal) {
    const std::string loop = loopPath(number);
    refusal = bindNumber(number, image, options);
    if (refusal != 0) {
        return {};
    }
    // The number is this fixture's now: partitions still listed for it were left by an earlier
    // user (BLKPG partitions outlive their binding) and would make the stick a partitioned disk.
    const std::vector<std::string> leftovers = kernelPartitionsOf(loop);
    if (!leftovers.empty()) {
        const std::vector<std::string> held =
            removePartitionsWithin(loop, std::chrono::milliseconds(200));
        std::cerr << "[ loop     ] " << loop << " carried partitions an earlier user left: "
                  << (held.empty() ? "removed" : "some are held, passing the number over") << "\n";
        if (!held.empty()) {
            clearLoop(loop);
            m_passedOver.insert(number);
            refusal = EBUSY;
            return {};
        }
    }
    m_loops.push_back(loop);
    m_images[loop] = image;
    return loop;
}

void LoopSticks::detach(const std::string& loop) {
    if (!isOurs(loop)) {
        ADD_FAILURE() << "refusing to detach " << loop << ": not a loop device of this test";
        return;
    }
    // Partitions told to the kernel (by the test or the code under test) go with their disk
    // only when removed first; left behind they poison the next user of the number.
    const std::vector<std::string> held = removeKernelPartitions(loop);
    EXPECT_TRUE(held.empty()) << "partitions still held, left on " << loop << ": "
                              << ::testing::PrintToString(held);
    clearLoop(loop);
    forget(loop);
}

bool LoopSticks::reattach(const std::string& loop, const std::string& image) {
    const std::string file = ownImage(image);
    if (file.empty()) {
        return false;
    }
    detach(loop);
    // A drive scan beside the test may hold the device for a moment, which delays the detach.
    for (int attempt = 0; attempt < 60; ++attempt) {
        int refusal = 0;
        if (backingFileOf(loop).empty() && !attachAt(loopNumber(loop), file, {}, refusal).empty()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << loop << " could not be attached again (another user took the number?)";
    return false;
}

bool LoopSticks::swapMedium(const std::string& loop, const std::string& image) {
    const std::string file = ownImage(image);
    if (file.empty() || ours(loop) != loop) {
        return false;
    }
    clearLoop(loop);
    if (!backingFileOf(loop).empty()) {
        return false;  // held: the old medium goes when the holder closes it
    }
    forget(loop);
    if (bindNumber(loopNumber(loop), file, {}) != 0) {
        return false;
    }
    m_loops.push_back(loop);
    m_images[loop] = file;
    return true;
}

std::vector<std::string> LoopSticks::detachLeavingPartitions(const std::string& loop) {
    if (ours(loop) != loop) {
        return {};
    }
    clearLoop(loop);
    forget(loop);
    std::vector<std::string> outlived = kernelPartitionsOf(loop);
    std::vector<std::string> held;
    if (!outlived.empty() && removePartitionsOfFreeNumber(loop, held)) {
        EXPECT_TRUE(held.empty()) << "partitions still held, left on " << loop << ": "
                                  << ::testing::PrintToString(held);
    }
    return outlived;
}

void LoopSticks::forget(const std::string& loop) {
    std::erase(m_loops, loop);
    m_images.erase(loop);
}

void LoopSticks::detachAll() {
    while (!m_loops.empty()) {
        const std::string loop = m_loops.back();
        if (isOurs(loop)) {
            detach(loop);
        } else {
            // Someone detached it already, or its last holder did: the number may be another's
            // now. Only partitions left while it is free go.
            std::vector<std::string> held;
            if (backingFileOf(loop).empty() && !kernelPartitionsOf(loop).empty()) {
                removePartitionsOfFreeNumber(loop, held);
            }
            forget(loop);
        }
    }
}

std::string LoopSticks::imageOf(const std::string& loop) const {
    auto found = m_images.find(loop);
    return found != m_images.end() ? found->second : std::string();
}

bool LoopSticks::isOurs(const std::string& loop) const {
    return std::find(m_loops.begin(), m_loops.end(), loop) != m_loops.end() &&
           backingFileOf(loop) == imageOf(loop);
}

std::string LoopSticks::ours(const std::string& device) const {
    for (const std::string& loop : m_loops) {
        const std::string rest =
            device.starts_with(loop + "p") ? device.substr(loop.size() + 1) : "";
        const bool partition =
            !rest.empty() && rest.find_first_not_of("0123456789") == std::string::npos;
        if ((device == loop || partition) && isOurs(loop)) {
            return device;
        }
    }
    ADD_FAILURE() << "refusing " << device << ": not a loop device of this test";
    return "/nonexistent";
}

}  // namespace calvora::testing
