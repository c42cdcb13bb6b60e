/*
 * Sets up the workflow fixture. The constructor points the fake log location at a real temporary
 * folder, creates its log subfolder and registers drive E. The helpers read back the day log and
 * values from the configuration file.
 */
#include "workflow_fixture.h"

#include <filesystem>

namespace calvora::app::testing {

using platform::fake::CallbackStep;

WorkflowTest::WorkflowTest() {
    location.base = temp.path().string() + "/";
    std::filesystem::create_directory(temp.path() / "log");
    // The scripted run reports 50, writes one output line, reports 100, then finishes with
    // success, so a format on this script succeeds.
    library.script = {CallbackStep::progress(50), CallbackStep::output("Writing FAT\r\n"),
                      CallbackStep::progress(100), CallbackStep::finished(true)};
    addDrive('E');
}

void WorkflowTest::addDrive(char letter) {
    volumes.add(letter, u"OLDNAME", u"FAT32", 64 * kMiB, 60 * kMiB);
    drives.drives[letter] = {std::string("/dev/sd") + letter, "serial-" + std::string(1, letter),
                             64 * kMiB};
}

std::string WorkflowTest::dayLog() {
    // At most 1 << 20 bytes (1 MiB) are read.
    return files.readFile(dayLogPath(), 1 << 20).value_or("<missing>");
}

std::string WorkflowTest::configValue(const std::string& section, const std::string& key) {
    return profile.value(config.configFile(), section, key);
}

}  // namespace calvora::app::testing
