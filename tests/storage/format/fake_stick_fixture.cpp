#include "fake_stick_fixture.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/linux/exec_arguments.h"

#include "storage_test_shell.h"

namespace calvora::storage::testing {
using namespace calvora::platform;
namespace fs = std::filesystem;
namespace {

bool waitForFile(const std::string& file, std::uint64_t size) {
    for (int i = 0; i < 100; ++i) {
        struct stat status {};
        if (::stat(file.c_str(), &status) == 0 &&
            static_cast<std::uint64_t>(status.st_size) == size) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace

FakeStickTest::FakeStickTest() : LoopStickTest("calvora-fake-stick", {"mkfs.fat"}) {}

void FakeStickTest::SetUp() {
    LoopStickTest::SetUp();
    if (IsSkipped()) {
        return;
    }
    if (std::string(CALVORA_FAKE_STICK_FUSE).empty()) {
        GTEST_SKIP() << "built without libfuse3 (libfuse3-dev): no fake stick";
    }
    if (!fs::exists("/dev/fuse")) {
        GTEST_SKIP() << "/dev/fuse is needed";
    }
    fs::create_directories(folder() / "mount");
}

void FakeStickTest::TearDown() {
    // The loop device (and any partition a test gave it) goes before its file does.
    sticks().detachAll();
    if (m_fuse > 0) {
        shell("umount " + (folder() / "mount").string());
        stopFuse();
    }
    LoopStickTest::TearDown();
}

std::string FakeStickTest::attachStick(const StickShape& shape) {
    const std::string mount = (folder() / "mount").string();
    const std::string file = stickFile();
    std::vector<std::string> arguments = {CALVORA_FAKE_STICK_FUSE};
    arguments.insert(arguments.end(), shape.faults.begin(), shape.faults.end());
    arguments.insert(arguments.end(),
                     {mount, std::to_string(shape.claimed), std::to_string(shape.real)});
    if (shape.badBytes > 0) {
        arguments.insert(arguments.end(), {std::to_string(shape.badOffset),
                                           std::to_string(shape.badBytes), shape.badKind});
    }
    std::vector<char*> argv = platform::linux_os::execArguments(arguments);
    m_fuse = ::fork();
    if (m_fuse == 0) {
        // Nothing of the test's own goes with it (a lock the test runs under would outlive the
        // test in a FUSE program left behind).
        ::close_range(3, ~0U, 0);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (!waitForFile(file, shape.claimed)) {
        ADD_FAILURE() << "the fake stick's file system did not come up at " << mount;
        return {};
    }
    // Only ever a loop device over this test's own fake stick.
    const std::string loop = sticks().attach(file);
    if (loop.empty()) {
        return {};
    }
    if (shape.maxSectorsKb > 0) {
        std::ofstream("/sys/block/" + loop.substr(5) + "/queue/max_sectors_kb")
            << shape.maxSectorsKb;
    }
    return loop;
}

// The FUSE program ends when its mount goes; it is ended by its own pid when it does not.
void FakeStickTest::stopFuse() {
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(m_fuse, nullptr, WNOHANG) == m_fuse) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(m_fuse, SIGKILL);
    ::waitpid(m_fuse, nullptr, 0);
    shell("umount -l " + (folder() / "mount").string());
}

}  // namespace calvora::storage::testing
