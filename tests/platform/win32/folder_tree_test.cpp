// Folder services on a real Windows file system: names compare without letter case.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "platform/win32/win32_folder_tree.h"

namespace calvora::platform::win32 {
namespace {

class Win32FolderTreeTest : public ::testing::Test {
protected:
    // Each fixture gets its own folder name under the temporary directory, made distinct with a
    // random number; the folder itself is created by the tests through the tree.
    Win32FolderTreeTest()
        : folder((std::filesystem::temp_directory_path() /
                  ("calvora-tree-" + std::to_string(std::random_device()())))
                     .string()) {}
    // Errors are ignored so that a test that stopped before creating the folder still tears down.
    ~Win32FolderTreeTest() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    void write(const std::string& name, const std::string& content) {
        // The folder must already exist, or nothing is written; binary mode keeps the content's
        // bytes as given.
        std::ofstream(folder + "\\" + name, std::ios::binary) << content;
    }

    const std::string folder;
    Win32FolderTree tree;
};

TEST_F(Win32FolderTreeTest, FindsLanguageFilesInNameOrder) {
    ASSERT_TRUE(tree.createFolder(folder));
    EXPECT_TRUE(tree.folderExists(folder));
    EXPECT_TRUE(tree.createFolder(folder));  // exists afterwards
    for (const char* name :
         {"polish.lng", "Hungarian.LNG", "german.lng", "notes.lngx", "readme.txt"}) {
        write(name, "x");
    }
    // A folder whose name ends in .lng must not be listed among the files.
    ASSERT_TRUE(tree.createFolder(folder + "\\folder.lng"));

    // The order ignores letter case: german, Hungarian, polish; notes.lngx is left out because the
    // suffix must end the name.
    EXPECT_EQ(tree.findFiles(folder, ".lng"),
              (std::vector<std::string>{"german.lng", "Hungarian.LNG", "polish.lng"}));
    EXPECT_EQ(tree.findFiles(folder + "\\missing", ".lng"), std::vector<std::string>{});
    // "*" is taken as a literal suffix, so it matches nothing.
    EXPECT_EQ(tree.findFiles(folder, "*"), std::vector<std::string>{});  // no wildcards
}

TEST_F(Win32FolderTreeTest, FindsEntriesAndReadsFilesWithinALimit) {
    ASSERT_TRUE(tree.createFolder(folder));
    ASSERT_TRUE(tree.createFolder(folder + "\\DORVANTE"));
    write("clvra.log", "0123456789");

    // The search ignores letter case, but the name comes back as it is stored.
    EXPECT_EQ(tree.findEntry(folder, "dorvante"), "DORVANTE");
    EXPECT_EQ(tree.findEntry(folder, "missing"), std::nullopt);
    EXPECT_EQ(tree.findEntry(folder, "*"), std::nullopt);

    EXPECT_EQ(tree.readFile(folder + "\\clvra.log", 10), "0123456789");
    // A 10-byte file over a 9-byte limit gives nothing at all rather than a cut copy.
    EXPECT_EQ(tree.readFile(folder + "\\clvra.log", 9), std::nullopt);
    EXPECT_EQ(tree.readFile(folder + "\\missing.log", 100), std::nullopt);
    // A folder given as the file yields nothing.
    EXPECT_EQ(tree.readFile(folder, 100), std::nullopt);
}

}  // namespace
}  // namespace calvora::platform::win32
