/*
 * Checks the update log's size limit and its plain append by writing to a real file in a temporary
 * folder and reading the bytes back. Every log is built through one helper whose clock never
 * changes, so every line gets the same stamp and whole expected lines can be written out.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "temp_folder.h"
#include "update/update_log.h"

namespace calvora::services::update {
namespace {

// Binary mode keeps each "\r\n" as two bytes, so sizes and offsets match the file on disk.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

UpdateLog logAt(const std::string& path) {
    // The clock returns a constant std::tm. tm_year counts from 1900 and tm_mon counts from zero.
    return UpdateLog(path, {"dd/mm/yyyy", "/", "hh:nn", ":"}, [] {
        std::tm time{};
        time.tm_year = 2026 - 1900;
        time.tm_mon = 11;
        time.tm_mday = 11;
        time.tm_hour = 14;
        time.tm_min = 3;
        return time;
    });
}

TEST(UpdateLog, StaysSmallOverManyStartsKeepingTheNewestWholeLines) {
    TempFolder folder;
    const std::string path = folder.file("WUPDATE.LOG");
    // One check a start, for years.
    for (int start = 0; start < 5000; ++start) {
        // A new log object is made for each write, so whatever keeps the file small works only
        // from what is already on disk.
        logAt(path).write("No new version available", "start " + std::to_string(start));
    }
    const std::string text = readAll(path);
    EXPECT_LE(text.size(), UpdateLog::kMaxBytes);
    EXPECT_GE(text.size(), UpdateLog::kKeptBytes / 2);
    // 54 is the length of the newest line: a 16-character stamp, a space, the 24-character
    // message, a space, the 10-character detail and CRLF. Finding it at size - 54 means that line
    // ends the file.
    EXPECT_EQ(text.rfind("11/12/2026 14:03 No new version available start 4999\r\n"),
              text.size() - 54);
    EXPECT_EQ(text.find("start 0\r\n"), std::string::npos);
    // The file must begin with a stamp, so the trim cut between lines.
    EXPECT_EQ(text.rfind("11/12/2026 14:03 ", 0), 0u) << "cut inside a line";
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
}

TEST(UpdateLog, ALogUnderTheLimitIsOnlyAppendedTo) {
    TempFolder folder;
    const std::string path = folder.file("WUPDATE.LOG");
    std::ofstream(path, std::ios::binary) << "earlier\r\n";
    logAt(path).write("Update completed");
    // A write with no detail ends right after the message, with no trailing space.
    EXPECT_EQ(readAll(path), "earlier\r\n11/12/2026 14:03 Update completed\r\n");
}

}  // namespace
}  // namespace calvora::services::update
