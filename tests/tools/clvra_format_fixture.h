#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loop_sticks.h"
#include "test_shell.h"

namespace calvora::tools::testing {

struct ProgramRun {
    int exitCode = -1;
    std::vector<std::string> stdoutLines;
    std::string stdoutText;
    std::string stderrText;
};

std::string readFile(const std::string& path);
using calvora::testing::haveTool;
using calvora::testing::shell;

// The program under test: the build's own, or another copy (an installed one) named by
// CALVORA_TEST_CLVRA_FORMAT.
std::string programUnderTest();

// Runs clvra-format in a folder of the test's own, on image files and loop devices the test
// makes itself.
class ClvraFormatTest : public ::testing::Test {
protected:
    ClvraFormatTest();
    ~ClvraFormatTest() override;

    void SetUp() override;

    // Runs the program in the test's folder, without a terminal; prefix goes before it on
    // the command line (an environment, or setpriv to run as another user).
    ProgramRun run(const std::string& arguments, const std::string& prefix = "");

    std::string blkid(const std::string& path, const std::string& tag);

    // Attaches the test's own image file to a new loop device, detached again (with its
    // partitions) at the end; readOnly as a write-protected medium. Empty (and a failure) for
    // anything that is not a file in the test's folder.
    std::string attachLoop(const std::string& image, bool readOnly = false) {
        return m_sticks.attach(image, calvora::testing::LoopOptions{.readOnly = readOnly});
    }
    // The device when it is one of the test's loop devices or their partitions; otherwise a
    // failure and a path that names no device.
    std::string ours(const std::string& device) const { return m_sticks.ours(device); }

private:
    calvora::testing::LoopSticks m_sticks{"clvra-format"};

protected:
    std::string folder;
};

}  // namespace calvora::tools::testing
