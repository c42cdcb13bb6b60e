/*
 * Exercises LinuxLocalFiles against a temporary folder: whole-file writes that replace earlier
 * content, reads capped at a maximum size, deletes, and folders that are listed, made and removed.
 * Results are booleans or optionals. The tests pin down which calls fail: a missing parent, an
 * existing folder, a non-empty folder, a folder passed where a file is expected, and a file system
 * without a hidden attribute.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/linux/linux_local_files.h"
#include "temp_folder.h"

namespace calvora::platform::linux_os {
namespace {

namespace fs = std::filesystem;

TEST(LinuxLocalFiles, WholeFilesAreWrittenReplacedReadAndDeleted) {
    TempFolder temp;
    LinuxLocalFiles files;
    const std::string path = temp.file("day.log");
    // The explicit length keeps the embedded zero byte, where a plain literal would stop; the
    // shorter second write must truncate the file, not overwrite it in place.
    ASSERT_TRUE(files.writeFile(path, std::string("first\r\n\0binary", 14)));
    ASSERT_TRUE(files.writeFile(path, "short"));
    EXPECT_EQ(files.readFile(path, 100).value_or("<none>"), "short");
    // The file holds five bytes, so a limit of four yields nothing rather than a cut-off prefix.
    EXPECT_FALSE(files.readFile(path, 4));  // larger than allowed
    EXPECT_TRUE(files.fileExists(path));
    EXPECT_TRUE(files.deleteFile(path));
    EXPECT_FALSE(files.deleteFile(path));
    EXPECT_FALSE(files.readFile(path, 100));
    EXPECT_FALSE(files.writeFile(temp.file("missing/day.log"), "x"));
    // A folder is neither a file to read nor one to delete.
    EXPECT_FALSE(files.readFile(temp.path().string(), 100));
    EXPECT_FALSE(files.deleteFile(temp.path().string()));
    EXPECT_FALSE(files.fileExists(temp.path().string()));
}

TEST(LinuxLocalFiles, FoldersAreListedMadeAndRemovedOnlyWhenEmpty) {
    TempFolder temp;
    LinuxLocalFiles files;
    const std::string folder = temp.file("log");
    // A missing folder lists as nothing, not as an empty list.
    EXPECT_FALSE(files.listFolder(folder));
    ASSERT_TRUE(files.createFolder(folder));
    EXPECT_FALSE(files.createFolder(folder));  // exists already
    EXPECT_TRUE(files.folderExists(folder));
    EXPECT_TRUE(files.folderWritable(folder));
    EXPECT_FALSE(files.folderWritable(temp.file("nowhere")));
    std::ofstream(folder + "/a.log") << "a";
    fs::create_directory(folder + "/sub");

    auto entries = files.listFolder(folder).value_or(std::vector<FolderEntry>{});
    // The listing order is not fixed, so entries are sorted by name; exactly two entries means .
    // and .. are not listed.
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "a.log");
    EXPECT_FALSE(entries[0].isFolder);
    EXPECT_EQ(entries[1].name, "sub");
    EXPECT_TRUE(entries[1].isFolder);

    EXPECT_FALSE(files.removeFolder(folder));
    EXPECT_TRUE(fs::exists(folder + "/a.log"));
    fs::remove(folder + "/a.log");
    fs::remove(folder + "/sub");
    EXPECT_TRUE(files.removeFolder(folder));
    EXPECT_FALSE(files.folderExists(folder));
}

TEST(LinuxLocalFiles, AFileSystemWithoutAHiddenAttributeIsLeftAsItIs) {
    TempFolder temp;  // tmpfs or ext4: no such attribute
    LinuxLocalFiles files;
    const std::string folder = temp.file("$CLVRA$.DIR");
    ASSERT_TRUE(files.createFolder(folder));
    EXPECT_FALSE(files.setHidden(folder));
    EXPECT_TRUE(files.folderExists(folder));
    EXPECT_FALSE(files.setHidden(temp.file("missing")));
}

}  // namespace
}  // namespace calvora::platform::linux_os
