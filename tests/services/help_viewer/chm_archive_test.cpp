/*
 * Tests ChmArchive against the help files built into HELP_DIR and against broken copies written to
 * SCRATCH_DIR. The first test opens each language's file and checks its language id, title and
 * default topic. It also checks that every topic in kTopics is listed and readable, that the
 * welcome text and the PNG picture are present, and that the contents list the topics in kTopics
 * order. The second test checks that missing objects read as nothing, and that files which are not
 * help either fail to open or can be read without harm. Both skip when the files were not built.
 */
#include "services/help_viewer/chm_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace calvora::services::help_viewer {
namespace {

namespace fs = std::filesystem;

// This order is also the expected order of the contents entries, which are compared index by
// index.
const std::vector<std::string> kTopics = {
    "/index.html",  "/pages.html",    "/formatting.html",     "/options.html",
    "/report.html", "/settings.html", "/troubleshooting.html"};

// Gives nullptr when the file is absent, so the callers skip the test instead of failing it.
std::unique_ptr<ChmArchive> builtHelpFile(const std::string& name) {
    const std::string path = std::string(HELP_DIR) + "/" + name;
    if (!fs::exists(path)) {
        return nullptr;
    }
    return ChmArchive::open(path);
}

TEST(ChmArchive, TheBuiltHelpFilesHoldEveryTopicWithItsContentsAndPicture) {
    struct Case {
        const char* file;
        std::uint32_t languageId;
        const char* title;
        const char* firstContents;
        const char* welcome;
    };
    // The expected title and contents name use a different byte encoding from the expected page
    // text, so metadata and page bytes are each checked as the archive returns them.
    const Case cases[] = {
        {"clvra-e.chm", 0x409, "Calvora Help", "Welcome to Calvora", "Welcome to Calvora"},
        {"clvra-h.chm", 0x40E, "Calvora s\xFAg\xF3",
         "\xDC"
         "dv\xF6zli a Calvora",
         "\xC3\x9c"
         "dv\xC3\xB6zli a Calvora"},
    };
    for (const auto& c : cases) {
        auto archive = builtHelpFile(c.file);
        // GTEST_SKIP returns from the whole test, so a missing English file also leaves the
        // Hungarian case unchecked.
        if (!archive) {
            GTEST_SKIP() << c.file << " was not built (chmcmd from Debian's fp-utils is missing)";
        }
        EXPECT_EQ(archive->languageId(), c.languageId) << c.file;
        EXPECT_EQ(archive->title(), c.title) << c.file;
        EXPECT_EQ(archive->defaultTopic(), "/index.html") << c.file;
        const auto files = archive->files();
        for (const auto& topic : kTopics) {
            EXPECT_NE(std::find(files.begin(), files.end(), topic), files.end())
                << c.file << " " << topic;
            EXPECT_TRUE(archive->read(topic).has_value()) << c.file << " " << topic;
        }
        // Read without a leading slash, so read must accept names both with and without one.
        const auto index = archive->read("index.html");
        ASSERT_TRUE(index);
        EXPECT_NE(index->find(c.welcome), std::string::npos) << c.file;

        const auto picture = archive->read("/images/emblem.png");
        ASSERT_TRUE(picture) << c.file;
        // The first eight bytes must be the PNG signature, which shows the image comes back as raw
        // binary.
        EXPECT_EQ(picture->substr(0, 8), "\x89PNG\r\n\x1a\n") << c.file;

        const auto contents = archive->contents();
        ASSERT_EQ(contents.size(), kTopics.size()) << c.file;
        EXPECT_EQ(contents[0].name, c.firstContents) << c.file;
        for (std::size_t i = 0; i < contents.size(); ++i) {
            // archivePath turns each entry's local name into the archive's own path form before it
            // is compared with kTopics.
            EXPECT_EQ(archivePath(contents[i].local), kTopics[i]) << c.file;
        }
    }
}

TEST(ChmArchive, MissingObjectsAndFilesThatAreNotHelpGiveNothing) {
    auto archive = builtHelpFile("clvra-e.chm");
    if (!archive) {
        GTEST_SKIP() << "clvra-e.chm was not built (chmcmd from Debian's fp-utils is missing)";
    }
    EXPECT_FALSE(archive->read("/no-such-page.html"));
    // A very long name must give nothing rather than fail.
    EXPECT_FALSE(archive->read(std::string(2000, 'a')));

    const fs::path scratch = fs::path(SCRATCH_DIR) / "not-help";
    fs::create_directories(scratch);
    const std::string real = std::string(HELP_DIR) + "/clvra-e.chm";
    std::ifstream in(real, std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), {});
    // Empty, plain text, the first 120 bytes of a real file, and its first third.
    const std::pair<const char*, std::string> files[] = {
        {"empty.chm", ""},
        {"text.chm", "This is not compiled help.\n"},
        {"header-only.chm", whole.substr(0, 120)},
        {"cut.chm", whole.substr(0, whole.size() / 3)},
    };
    for (const auto& [name, content] : files) {
        const fs::path path = scratch / name;
        std::ofstream(path, std::ios::binary) << content;
        auto broken = ChmArchive::open(path.string());
        if (broken) {  // a cut file may open; reading it must stay safe
            for (const auto& topic : kTopics) {
                broken->read(topic);
            }
            broken->contents();
        }
    }
    // Only the missing, empty and text files are required to fail; the header-only and cut files
    // may open.
    EXPECT_FALSE(ChmArchive::open((scratch / "missing.chm").string()));
    EXPECT_FALSE(ChmArchive::open((scratch / "empty.chm").string()));
    EXPECT_FALSE(ChmArchive::open((scratch / "text.chm").string()));
}

}  // namespace
}  // namespace calvora::services::help_viewer
