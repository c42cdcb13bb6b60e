/*
 * Tests parseSitemap, which turns a contents text into a flat list of entries, each with a name, a
 * local page and a nesting depth. It is tested on well-formed text and on broken text.
 */
#include "services/help_viewer/sitemap.h"

#include <gtest/gtest.h>

namespace calvora::services::help_viewer {
namespace {

TEST(Sitemap, ReadsNestedEntriesAsHelpCompilersWriteThem) {
    // Mixes tag case, both quote styles, an unquoted value and an entity, as different compilers
    // write them; the site-properties object is not an entry.
    const auto entries = parseSitemap(R"(<!DOCTYPE HTML PUBLIC "-//IETF//DTD HTML//EN">
<HTML><BODY><OBJECT type="text/site properties"><param name="ImageType" value="Folder"></OBJECT>
<UL>
  <LI> <OBJECT type="text/sitemap"><param name="Name" value="Start"><param name="Local" value="index.html"></OBJECT>
  <UL>
    <li><object TYPE='text/sitemap'><PARAM NAME=name VALUE='Tom &amp; Jerry'><param name="local" value="sub\page.htm"></object>
  </UL>
  <LI> <OBJECT type="text/sitemap"><param name="Name" value="Chapter without a page"></OBJECT>
</UL></BODY></HTML>)");
    // Three entries: the site-properties object is not counted.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "Start");
    EXPECT_EQ(entries[0].local, "index.html");
    EXPECT_EQ(entries[0].depth, 0);
    EXPECT_EQ(entries[1].name, "Tom & Jerry");
    // The backslash in the page name is kept as written.
    EXPECT_EQ(entries[1].local, "sub\\page.htm");
    EXPECT_EQ(entries[1].depth, 1);
    EXPECT_EQ(entries[2].name, "Chapter without a page");
    // An entry without a Local parameter is kept, with an empty local name.
    EXPECT_EQ(entries[2].local, "");
    EXPECT_EQ(entries[2].depth, 0);
}

TEST(Sitemap, MalformedContentsGiveWhatCouldBeReadAndNeverFail) {
    // Empty text, a cut value, stray closing lists, bare brackets, and a trailing unfinished tag.
    const char* const texts[] = {
        "",
        "<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"cut",
        "</UL></UL><OBJECT type=\"text/sitemap\"><param name=\"Local\" value=\"a.html\"></OBJECT>",
        "<<<>>>< param name= value=>",
        "<OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"ok\"></OBJECT><UL",
    };
    for (const char* text : texts) {
        const auto entries = parseSitemap(text);
        // The only demands are non-empty names and a depth never below zero, even after extra
        // closing lists.
        for (const auto& entry : entries) {
            EXPECT_FALSE(entry.name.empty()) << text;
            EXPECT_GE(entry.depth, 0) << text;
        }
    }
    // The complete entry before the unfinished "<UL" is still returned.
    EXPECT_EQ(parseSitemap(texts[4]).size(), 1u);
}

}  // namespace
}  // namespace calvora::services::help_viewer
