// The rules by which the disk service judges a device and a mount for its caller.
#include "storage/service/caller_rules.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace calvora::storage::service {
using namespace calvora::platform;
namespace {
using platform::DriveTypeCode;

// name and disk are both set to the name, so the device is its own whole disk. A partition sets
// disk to its parent, as mdPartition does.
storage::discovery::BlockDevice block(const std::string& name) {
    storage::discovery::BlockDevice device;
    device.name = name;
    device.disk = name;
    return device;
}

// udisks' rule: only a drive the user could have brought is the user's; loop devices over
// another's file, RAM disks and devices built on others are the administrator's.
TEST(CallerRules, OnlyTheCallersOwnLoopDevicesAndRealRemovableDrivesAreRemovable) {
    storage::discovery::BlockDevice usb = block("sdb");
    usb.bus = "usb";
    storage::discovery::BlockDevice loop = block("loop3");
    loop.isLoop = true;
    loop.backingFile = "/home/user/stick.img";
    storage::discovery::BlockDevice zram = block("zram0");
    zram.isRam = true;
    storage::discovery::BlockDevice dm = block("dm-0");
    dm.slaves = {"sdb1"};
    storage::discovery::BlockDevice md = block("md127");
    md.slaves = {"sdc1", "sdd1"};
    storage::discovery::BlockDevice mdPartition = block("md127p1");
    mdPartition.disk = "md127";
    mdPartition.isPartition = true;
    struct Case {
        const char* what;
        storage::discovery::BlockDevice device;
        storage::discovery::BlockDevice disk;
        DriveTypeCode table;
        bool ownsLoop;
        DriveTypeCode expected;
    };
    // Only the USB stick and the caller's own loop keep Removable. zram, dm and md pass true for
    // ownsLoop and still come out Fixed, so owning a loop does not make other kinds removable. A
    // fixed table entry is never raised.
    for (const Case& c : {
             Case{"USB stick", usb, usb, DriveTypeCode::Removable, false, DriveTypeCode::Removable},
             Case{"the caller's loop", loop, loop, DriveTypeCode::Removable, true,
                  DriveTypeCode::Removable},
             Case{"another's loop", loop, loop, DriveTypeCode::Removable, false,
                  DriveTypeCode::Fixed},
             Case{"zram", zram, zram, DriveTypeCode::RamDisk, true, DriveTypeCode::Fixed},
             Case{"device mapper on a stick", dm, dm, DriveTypeCode::Removable, true,
                  DriveTypeCode::Fixed},
             Case{"md array", md, md, DriveTypeCode::Removable, true, DriveTypeCode::Fixed},
             Case{"a partition of an md array", mdPartition, md, DriveTypeCode::Removable, true,
                  DriveTypeCode::Fixed},
             Case{"a fixed disk stays fixed", block("sda"), block("sda"), DriveTypeCode::Fixed,
                  true, DriveTypeCode::Fixed},
         }) {
        // The callback answers whether the caller owns the loop's backing file. The lambda
        // captures c, so each case answers with its own value.
        EXPECT_EQ(typeForCaller(c.device, c.disk, c.table, [&] { return c.ownsLoop; }), c.expected)
            << c.what;
    }
}

TEST(CallerRules, AMountIsTheUsersWhoMadeItAsFarAsTheMountTellsElseRoots) {
    // The test needs a real account so the media folders resolve to a known uid; it skips where
    // nobody does not exist.
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) {
        GTEST_SKIP() << "no user nobody";
    }
    // Name and uid are copied at once, because getpwnam's result may be overwritten by later
    // lookups in mounterOf.
    const std::string name = nobody->pw_name;
    const uid_t uid = nobody->pw_uid;
    struct Case {
        const char* what;
        storage::discovery::MountEntry mount;
        uid_t expected;
    };
    for (const Case& c : {
             Case{"the service's own",
                  {"8:17", "/run/calvora/mnt-ab12", "vfat", "/dev/sdb1", ""},
                  1000},
             Case{"a user's FUSE mount",
                  {"0:77", "/home/u/stick", "fuse.fusefat", "/dev/sdb1", "rw,user_id=1234"},
                  1234},
             Case{"udisks for a user", {"8:17", "/media/" + name + "/X", "vfat", "", ""}, uid},
             Case{"udisks for a user, elsewhere",
                  {"8:17", "/run/media/" + name + "/X", "vfat", "", ""},
                  uid},
             Case{"by hand", {"8:17", "/mnt", "ext2", "/dev/sdb1", "rw"}, 0},
             Case{"a FUSE mount without a user", {"0:78", "/mnt", "fuse.x", "x", "rw"}, 0},
             Case{"no such user's media folder",
                  {"8:17", "/media/nosuchuser9/X", "vfat", "", ""},
                  0},
         }) {
        // With the service's folder /run/calvora and 1000 as the service's caller, a mount under
        // that folder is credited to 1000. A FUSE user_id option gives its own number, and
        // /media/NAME or /run/media/NAME gives NAME's uid. Everything else, an unknown NAME
        // included, gives 0.
        EXPECT_EQ(mounterOf(c.mount, "/run/calvora", 1000), c.expected) << c.what;
    }
}

TEST(CallerRules, RootMayWriteWhatTheKernelLetsIt) {
    // userMayWrite is checked against the running test's own ids: /dev/null is writable, and a
    // path that does not exist is not.
    storage::format::MountOwner self{::getuid(), ::getgid()};
    EXPECT_TRUE(userMayWrite("/dev/null", self));
    EXPECT_FALSE(userMayWrite("/nonexistent/file", self));
}

}  // namespace
}  // namespace calvora::storage::service
