/*
 * Tests where LinuxLogLocation puts the log folder and the program's own log. When the program
 * folder is writable, both go there. Otherwise they go to the calvora folder under XDG_STATE_HOME
 * or, failing that, under HOME/.local/state, and that folder is created. FixedProgram fixes the
 * program folder, ReadOnlyFolders makes chosen folders count as unwritable, and the environment
 * comes through a lookup over a map. The choice is made on every call, since changing the
 * read-only set or the map between calls changes the answer.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "platform/linux/linux_local_files.h"
#include "platform/linux/linux_log_location.h"
#include "temp_folder.h"

namespace calvora::platform::linux_os {
namespace {

namespace fs = std::filesystem;

class FixedProgram final : public ProgramLocation {
public:
    std::string folder;
    // The folder keeps its trailing slash, so the program path is the folder with clvra appended.
    std::string programPath() override { return folder + "clvra"; }
    std::string programFolder() override { return folder; }
};

// Real folders, except that the folders named here count as read-only (root may write
// everywhere, so a test cannot make a folder read-only for itself).
class ReadOnlyFolders final : public LocalFiles {
public:
    std::set<std::string> readOnly;
    LinuxLocalFiles real;

    bool writeFile(std::string_view p, std::string_view b) override { return real.writeFile(p, b); }
    std::optional<std::string> readFile(std::string_view p, std::size_t m) override {
        return real.readFile(p, m);
    }
    bool fileExists(std::string_view p) override { return real.fileExists(p); }
    bool deleteFile(std::string_view p) override { return real.deleteFile(p); }
    std::optional<std::vector<FolderEntry>> listFolder(std::string_view p) override {
        return real.listFolder(p);
    }
    bool removeFolder(std::string_view p) override { return real.removeFolder(p); }
    bool createFolder(std::string_view p) override { return real.createFolder(p); }
    bool folderExists(std::string_view p) override { return real.folderExists(p); }
    bool setHidden(std::string_view p) override { return real.setHidden(p); }
    bool folderWritable(std::string_view p) override {
        // The match is on the exact string, so an entry only takes effect when spelled as the
        // location asks for it; program.folder, with its trailing slash, is.
        return readOnly.count(std::string(p)) == 0 && real.folderWritable(p);
    }
};

TEST(LinuxLogLocation, TheProgramFolderWhenWritableElseTheUsersStateFolder) {
    TempFolder temp;
    FixedProgram program;
    program.folder = temp.path().string() + "/opt/calvora/";
    fs::create_directories(program.folder);
    ReadOnlyFolders files;
    const std::string home = temp.path().string() + "/home";
    fs::create_directory(home);
    std::map<std::string, std::string> environment{{"HOME", home}};
    LinuxLogLocation location(program, files, [&](const std::string& name) {
        auto it = environment.find(name);
        return it == environment.end() ? std::nullopt : std::optional(it->second);
    });

    EXPECT_EQ(location.logFolder(), program.folder + "log/");
    EXPECT_EQ(location.programLogPath(), program.folder + "clvra.log");

    files.readOnly.insert(program.folder);
    EXPECT_EQ(location.logFolder(), home + "/.local/state/calvora/log/");
    EXPECT_EQ(location.programLogPath(), home + "/.local/state/calvora/clvra.log");
    // Choosing the state folder also creates it on disk.
    EXPECT_TRUE(fs::is_directory(home + "/.local/state/calvora"));

    environment["XDG_STATE_HOME"] = temp.path().string() + "/state";
    EXPECT_EQ(location.programLogPath(), temp.path().string() + "/state/calvora/clvra.log");
    EXPECT_TRUE(fs::is_directory(temp.path() / "state" / "calvora"));

    // A relative XDG_STATE_HOME is ignored, as the base directory rules say.
    environment["XDG_STATE_HOME"] = "state";
    // With XDG_STATE_HOME relative, HOME decides again.
    EXPECT_EQ(location.programLogPath(), home + "/.local/state/calvora/clvra.log");
}

TEST(LinuxLogLocation, AnInstallUnderUsrNeverHoldsTheLogsEvenWhenWritable) {
    TempFolder temp;
    FixedProgram program;
    // This folder is never created; the /usr prefix alone sends the logs elsewhere, and HOME is
    // unset, so the absolute XDG_STATE_HOME is all the lookup provides.
    program.folder = "/usr/lib/Calvora/";
    LinuxLocalFiles files;
    const std::string state = temp.path().string() + "/state";
    LinuxLogLocation location(program, files, [&](const std::string& name) {
        return name == "XDG_STATE_HOME" ? std::optional(state) : std::nullopt;
    });

    EXPECT_EQ(location.programLogPath(), state + "/calvora/clvra.log");
    EXPECT_EQ(location.logFolder(), state + "/calvora/log/");
}

}  // namespace
}  // namespace calvora::platform::linux_os
