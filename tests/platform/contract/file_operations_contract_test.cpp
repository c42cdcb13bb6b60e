// The shell's file operations without any dialog: what a caller of Tdorvfilecopy may rely on
// on both platforms.
#include <gtest/gtest.h>

#include <array>

#include "contract_platform.h"

namespace calvora::platform::contract {
namespace {

namespace fs = std::filesystem;

// Nobody is there to answer a question.
constexpr std::uint16_t kQuiet =
    kFofSilent | kFofNoConfirmation | kFofNoErrorUi | kFofNoConfirmMkdir;

// Each test gets its own FileOperations and a fresh scratch folder.
class FileOperationsContract : public ::testing::Test {
protected:
    // The result is shFileOperation's value; the tests read 0 as success and anything else as
    // failure, and the default flags allow no prompts.
    int run(std::uint32_t function, const std::string& from, const std::string& to,
            std::uint16_t flags = kQuiet) {
        FileOperationRequest request;
        request.function = function;
        request.from = from;
        request.to = to;
        request.flags = flags;
        return operations->shFileOperation(request);
    }

    std::unique_ptr<FileOperations> operations = makeFileOperations();
    ScratchFolder scratch;
};

TEST_F(FileOperationsContract, CopyMoveRenameAndDeleteOneFile) {
    writeFile(scratch.path("day.log"), "report");
    // Creates drive and drive/$LOG$.DIR in one call; the $ signs check that names are taken
    // literally.
    ASSERT_TRUE(operations->forceDirectories(scratch.path("drive/$LOG$.DIR")));

    // Into an existing folder the item keeps its name.
    EXPECT_EQ(run(kFoCopy, scratch.path("day.log"), scratch.path("drive/$LOG$.DIR")), 0);
    EXPECT_EQ(readFile(scratch.path("drive/$LOG$.DIR/day.log")), "report");
    // A copy leaves its source in place.
    EXPECT_TRUE(fs::exists(scratch.path("day.log")));

    // For a rename, "to" is the full new path, not a folder.
    EXPECT_EQ(run(kFoRename, scratch.path("day.log"), scratch.path("renamed.log")), 0);
    EXPECT_FALSE(fs::exists(scratch.path("day.log")));
    EXPECT_EQ(readFile(scratch.path("renamed.log")), "report");

    // A move into an existing folder keeps the name, as the copy did.
    EXPECT_EQ(run(kFoMove, scratch.path("renamed.log"), scratch.path("drive")), 0);
    EXPECT_FALSE(fs::exists(scratch.path("renamed.log")));
    EXPECT_EQ(readFile(scratch.path("drive/renamed.log")), "report");

    // Delete takes no destination.
    EXPECT_EQ(run(kFoDelete, scratch.path("drive/renamed.log"), ""), 0);
    EXPECT_FALSE(fs::exists(scratch.path("drive/renamed.log")));
}

TEST_F(FileOperationsContract, CopyOntoAFileReplacesItWhenConfirmationIsWaived) {
    writeFile(scratch.path("new.log"), "new");
    writeFile(scratch.path("old.log"), "old and longer");
    // The 14-byte old content becomes exactly "new", so the replacement truncates instead of
    // writing over the start.
    EXPECT_EQ(run(kFoCopy, scratch.path("new.log"), scratch.path("old.log")), 0);
    EXPECT_EQ(readFile(scratch.path("old.log")), "new");
}

TEST_F(FileOperationsContract, CopiesAWholeFolder) {
    ASSERT_TRUE(operations->forceDirectories(scratch.path("tree/inner")));
    writeFile(scratch.path("tree/inner/a.txt"), "a");
    ASSERT_TRUE(operations->forceDirectories(scratch.path("target")));
    // The folder itself lands inside target, as target/tree, with everything below it.
    EXPECT_EQ(run(kFoCopy, scratch.path("tree"), scratch.path("target")), 0);
    EXPECT_EQ(readFile(scratch.path("target/tree/inner/a.txt")), "a");
}

// Every case must return nonzero, and afterwards nothing may exist that a case would have created,
// and kept.txt must be unchanged.
TEST_F(FileOperationsContract, FailuresAreReportedAndTouchNothing) {
    writeFile(scratch.path("kept.txt"), "kept");
    const struct {
        const char* what;
        std::uint32_t function;
        std::string from;
        std::string to;
    } cases[] = {
        {"missing source", kFoCopy, scratch.path("missing.txt"), scratch.path("copy.txt")},
        {"missing source of a move", kFoMove, scratch.path("missing.txt"), scratch.path("m.txt")},
        {"empty source", kFoCopy, "", scratch.path("copy.txt")},
        {"unknown operation", 9, scratch.path("kept.txt"), scratch.path("copy.txt")},
        {"wildcard", kFoDelete, scratch.path("*.txt"), ""},
    };
    for (const auto& c : cases) {
        EXPECT_NE(run(c.function, c.from, c.to), 0) << c.what;
    }
    // Still "kept" shows that neither the unknown operation nor the wildcard delete reached this
    // file.
    EXPECT_EQ(readFile(scratch.path("kept.txt")), "kept");
    EXPECT_FALSE(fs::exists(scratch.path("copy.txt")));
    EXPECT_FALSE(fs::exists(scratch.path("m.txt")));
}

TEST_F(FileOperationsContract, ForceDirectoriesMakesEveryMissingParent) {
    EXPECT_FALSE(operations->directoryExists(scratch.path("a")));
    EXPECT_TRUE(operations->forceDirectories(scratch.path("a/b/c")));
    EXPECT_TRUE(operations->directoryExists(scratch.path("a/b/c")));
    // Asking again for a folder that exists still counts as success.
    EXPECT_TRUE(operations->forceDirectories(scratch.path("a/b/c")));  // already there

    writeFile(scratch.path("file"), "x");
    EXPECT_FALSE(operations->directoryExists(scratch.path("file")));
    // A file standing where a parent folder should be makes it fail.
    EXPECT_FALSE(operations->forceDirectories(scratch.path("file/below")));
    EXPECT_FALSE(operations->directoryExists(""));
}

TEST(ByteFilesContract, ReadsAndWritesAtPositionsOfAnExistingFile) {
    ScratchFolder scratch;
    auto files = makeByteFiles();
    // A missing name yields null, and the file must not be created by the attempt.
    EXPECT_EQ(files->openExisting(scratch.path("missing.bin")), nullptr);
    EXPECT_FALSE(fs::exists(scratch.path("missing.bin")));               // never created
    EXPECT_EQ(files->openExisting(scratch.folder().string()), nullptr);  // a folder

    writeFile(scratch.path("data.bin"), "0123456789");
    auto file = files->openExisting(scratch.path("data.bin"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size(), 10u);
    std::array<char, 4> bytes{};
    ASSERT_TRUE(file->read(3, bytes));
    EXPECT_EQ(std::string(bytes.data(), bytes.size()), "3456");
    // Bytes 8 to 11 are wanted, but the file ends after byte 9, so the short read fails instead of
    // returning two bytes.
    EXPECT_FALSE(file->read(8, bytes));  // ends before the four bytes
    EXPECT_TRUE(file->write(2, std::string_view("ab")));
    // Writing at 10, the current size, appends: 10 + 2 = 12 bytes, which the final read checks.
    EXPECT_TRUE(file->write(10, std::string_view("XY")));  // extends the file
    EXPECT_TRUE(file->close());
    EXPECT_EQ(readFile(scratch.path("data.bin")), "01ab456789XY");
}

}  // namespace
}  // namespace calvora::platform::contract
