// The start-up clean-up deletes the stale files of the program folder, not of the working one.
#include <filesystem>
#include <fstream>

#include "app/file_version.h"
#include "app/stale_files.h"
#include "platform/fake/fake_process.h"
#include "platform/fake/fake_settings_services.h"
#include "platform/linux/linux_local_files.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

namespace calvora::app {
namespace {

namespace fs = std::filesystem;

// The working directory for one test.
class InFolder {
public:
    // Saves the current directory before switching; the destructor switches back.
    explicit InFolder(const fs::path& folder) : m_previous(fs::current_path()) {
        fs::current_path(folder);
    }
    ~InFolder() { fs::current_path(m_previous); }

private:
    fs::path m_previous;
};

TEST(StaleFiles, AreDeletedInTheProgramFolderAndTheShellFoldersOnly) {
    TempFolder temp;
    const fs::path program = temp.path() / "program";
    const fs::path work = temp.path() / "work";
    const fs::path appData = temp.path() / "config";
    const fs::path documents = temp.path() / "documents";
    // The same names go into both folders, so the checks can tell which folder a relative name was
    // resolved against.
    const char* names[] = {"config.ini", "languages/hu.lng", "application.ini"};
    for (const fs::path& folder : {program, work}) {
        fs::create_directories(folder / "languages");
        for (const char* name : names) {
            std::ofstream(folder / name) << "x";
        }
        // Not among the stale names, so it must survive in the program folder.
        std::ofstream(folder / "languages" / "de.lng") << "x";
    }
    for (const fs::path& folder : {appData, documents}) {
        fs::create_directory(folder);
        std::ofstream(folder / "wupdate.ini") << "x";
        std::ofstream(folder / "wupdate.log") << "x";
    }
    platform::fake::FakeSpecialFolders folders;
    // The documents path ends in '/', while the AppData path does not.
    folders.folders = {{platform::kCsidlAppData, appData.string()},
                       {platform::kCsidlPersonal, documents.string() + "/"}};
    platform::fake::FakeProgramLocation location;
    // The program path names a file inside the program folder; that folder is where the stale
    // names are looked for.
    location.path = (program / "clvra").string();
    platform::linux_os::LinuxLocalFiles files;

    // Declared after temp, so it is destroyed first and the working directory is restored before
    // the temp folder is removed.
    InFolder inWork(work);
    deleteStaleFiles(folders, location, files);

    for (const char* name : names) {
        EXPECT_FALSE(fs::exists(program / name)) << name;
        EXPECT_TRUE(fs::exists(work / name)) << name;
    }
    EXPECT_TRUE(fs::exists(program / "languages" / "de.lng"));
    EXPECT_FALSE(fs::exists(appData / "wupdate.ini"));
    // In AppData only the update settings file goes, and the update log stays.
    EXPECT_TRUE(fs::exists(appData / "wupdate.log"));
    // Not the program's: its update log is elsewhere.
    EXPECT_TRUE(fs::exists(documents / "wupdate.log"));
    EXPECT_TRUE(fs::exists(documents / "wupdate.ini"));

    // A second start finds nothing to delete and does no harm.
    deleteStaleFiles(folders, location, files);
    EXPECT_TRUE(fs::exists(work / "config.ini"));
}

TEST(StaleFiles, WithoutAProgramFolderNothingRelativeIsDeleted) {
    TempFolder temp;
    std::ofstream(temp.path() / "config.ini") << "x";
    platform::fake::FakeSpecialFolders folders;
    platform::fake::FakeProgramLocation location;
    // With an empty program path, a stale name in the current directory must not be deleted.
    location.path = "";
    platform::linux_os::LinuxLocalFiles files;
    InFolder inTemp(temp.path());
    deleteStaleFiles(folders, location, files);
    EXPECT_TRUE(fs::exists(temp.path() / "config.ini"));
}

TEST(FileVersionText, IsTheProjectVersionInFourNumbers) {
    const std::string version = FileVersionText();
    int numbers[4] = {-1, -1, -1, -1};
    char end = 0;
    // The trailing %c makes sscanf return 5 if anything follows the fourth number, so exactly 4
    // proves the text is four numbers and nothing more.
    ASSERT_EQ(std::sscanf(version.c_str(), "%d.%d.%d.%d%c", &numbers[0], &numbers[1], &numbers[2],
                          &numbers[3], &end),
              4)
        << version;
    // CALVORA_EXPECTED_VERSION comes from the build, tying the text to the project's version.
    EXPECT_EQ(version, CALVORA_EXPECTED_VERSION);
}

}  // namespace
}  // namespace calvora::app
