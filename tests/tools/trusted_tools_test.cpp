// The mkfs tools run with root's rights: they come from the system's own folders, never from
// a PATH the caller chose.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "storage/format/format_tool_run.h"

namespace {

namespace fs = std::filesystem;
using calvora::storage::format::defaultToolDirectories;
using calvora::storage::format::findTool;

// Each test gets a fresh folder of fake mkfs tools that only touch a marker file, and PATH is put
// back after it.
class TrustedToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in the buffer itself, which is why the string's writable
        // data is passed.
        std::string pattern = (fs::temp_directory_path() / "calvora-tools-XXXXXX").string();
        m_folder = ::mkdtemp(pattern.data());
        m_marker = m_folder / "fake-tool-ran";
        // A fake of every tool, leaving a marker if anyone runs it.
        for (const char* tool : {"mkfs.fat", "mkfs.vfat", "mkfs.exfat", "mkntfs"}) {
            // A shell script that creates the marker, so a run of any of the four names leaves it
            // behind.
            std::ofstream(m_folder / tool) << "#!/bin/sh\ntouch '" << m_marker.string() << "'\n";
            fs::permissions(m_folder / tool,
                            fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        }
        if (const char* path = std::getenv("PATH")) {
            // An unset PATH is put back as an empty one.
            m_oldPath = path;
        }
    }
    void TearDown() override {
        ::setenv("PATH", m_oldPath.c_str(), 1);
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    fs::path m_folder;
    fs::path m_marker;
    std::string m_oldPath;
};

TEST_F(TrustedToolsTest, TheToolFoldersAreRootsOwnSystemFoldersWhateverPathSays) {
    ::setenv("PATH", (".:" + m_folder.string() + ":" + m_oldPath).c_str(), 1);
    // Both the current folder and the fake folder lead PATH, yet each directory returned must be a
    // system folder owned by uid 0 and not writable by group or others.
    const std::vector<std::string> directories = defaultToolDirectories();
    ASSERT_FALSE(directories.empty());
    for (const std::string& directory : directories) {
        SCOPED_TRACE(directory);
        EXPECT_TRUE(directory.starts_with("/usr/") || directory == "/sbin" || directory == "/bin");
        struct stat info {};
        ASSERT_EQ(::stat(directory.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 0u);
        EXPECT_EQ(info.st_mode & (S_IWGRP | S_IWOTH), 0u);
    }
    // The mkfs.fat that is found must not lie in the fake folder.
    EXPECT_EQ(findTool("mkfs.fat", directories).find(m_folder.string()), std::string::npos);
}

TEST_F(TrustedToolsTest, RelativeFoldersAreNeverSearched) {
    const fs::path old = fs::current_path();
    fs::current_path(m_folder);
    // Relative entries find nothing, even with a fake mkfs.fat in the current folder. The absolute
    // path of the same folder does find it, so the refusal is about the entry, not the file.
    EXPECT_EQ(findTool("mkfs.fat", {".", "", "bin"}), "");
    fs::current_path(old);
    EXPECT_EQ(findTool("mkfs.fat", {m_folder.string()}), (m_folder / "mkfs.fat").string());
}

TEST_F(TrustedToolsTest, AFormatStartedWithDotOnPathRunsNoToolFromThere) {
    const std::string image = (m_folder / "stick.img").string();
    for (const char* fileSystem : {"FAT", "FAT32", "EXFAT", "NTFS"}) {
        SCOPED_TRACE(fileSystem);
        // Runs the built program from inside the fake folder, with it and "." first on PATH.
        // CLVRA_FORMAT_PROGRAM is a string literal joined to the text at compile time.
        const std::string command = "cd '" + m_folder.string() + "' && PATH=.:'" +
                                    m_folder.string() + "':\"$PATH\" " CLVRA_FORMAT_PROGRAM +
                                    " --fs " + fileSystem +
                                    " --create 40M --yes --label X stick.img >/dev/null 2>&1";
        // Only that the shell started is checked. The format itself may fail; what matters is that
        // no fake tool ran.
        EXPECT_NE(std::system(command.c_str()), -1);
        EXPECT_FALSE(fs::exists(m_marker)) << "a tool from PATH ran";
        // The image is removed so that each file system starts from no file.
        fs::remove(image);
    }
}

}  // namespace
