// Drive letters the Windows way: the lowest free letter for a new volume, kept while present;
// and a letter handed on to the volume a format made in place of the old one.
#include <gtest/gtest.h>

#include "storage/discovery/drive_letters.h"

namespace calvora::storage {
using namespace calvora::storage::discovery;
namespace {

TEST(DriveLetters, NewVolumesGetTheLowestFreeLetterAndKeepIt) {
    DriveLetters letters;
    EXPECT_EQ(letters.assign({{"a"}, {"b"}}),
              (std::map<std::string, char>{{"a", 'C'}, {"b", 'D'}}));
    // a goes: its letter is free for the next newcomer; b keeps D.
    EXPECT_EQ(letters.assign({{"b"}, {"c"}}),
              (std::map<std::string, char>{{"b", 'D'}, {"c", 'C'}}));
    EXPECT_EQ(letters.nextFree(false), 'E');
    EXPECT_EQ(letters.assign({{"f", true}}).at("f"), 'A');
}

// A whole-stick format ends with a new partition in place of the old one: it takes the old
// one's letter, even when a volume that appeared meanwhile took that letter first (that one
// gets the partition's letter instead), so the report and the drive check find the drive the
// user chose.
TEST(DriveLetters, AMovedLetterIsTakenFromAVolumeThatCameMeanwhile) {
    DriveLetters letters;
    letters.assign({{"old partition"}, {"stick"}});  // C and D
    // The old partition is gone; a newcomer took C; the new partition got E.
    letters.assign({{"stick"}, {"newcomer"}, {"new partition"}});
    ASSERT_EQ(
        letters.assign({{"stick"}, {"newcomer"}, {"new partition"}}),
        (std::map<std::string, char>{{"stick", 'D'}, {"newcomer", 'C'}, {"new partition", 'E'}}));

    letters.move("new partition", 'C');

    EXPECT_EQ(
        letters.assign({{"stick"}, {"newcomer"}, {"new partition"}}),
        (std::map<std::string, char>{{"stick", 'D'}, {"newcomer", 'E'}, {"new partition", 'C'}}));
    letters.move("gone", 'D');
    EXPECT_EQ(letters.assign({{"stick"}, {"newcomer"}, {"new partition"}}).at("stick"), 'D')
        << "a key that is not present moves nothing";
}

}  // namespace
}  // namespace calvora::storage
