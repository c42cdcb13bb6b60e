/*
 * Gives format-library tests a drive table of their own image files and loop devices, runs
 * FormatEx through the library with a recording callback, and offers helpers that inspect the
 * medium afterwards. A test adds images or loop devices by letter, may change options and answer,
 * then calls format. format builds a fresh library from those members, points the file-level
 * globals at this fixture's events and answer, and collects every callback the library makes.
 * texts, sawCode, finishedFlag and succeeded read only the events of the last format call.
 */
#include "format_library_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace calvora::storage::testing {
using namespace calvora::platform;
namespace {

// The callback carries no context, as on Windows: the running test's fixture is here.
FormatLibraryTest* g_running = nullptr;
// Point at the running fixture's events and answer; format sets them before each formatEx, and
// recordCallback dereferences both without a check.
std::vector<CallbackEvent>* g_events = nullptr;
std::function<bool(const CallbackEvent&)>* g_answer = nullptr;

// Decodes the payload by code: 0 reads an int32 percent, 11 a one-byte flag, 14 a TextOutput's
// text. Any other code, or a null data pointer, records only the code. Returns 1 to go on and 0
// only when answer is set and refuses the event, so an empty answer lets every call go on.
std::uint8_t recordCallback(std::uint32_t command, std::uint32_t, void* data) {
    CallbackEvent event;
    event.code = command;
    if (command == 0 && data != nullptr) {
        event.percent = *static_cast<const std::int32_t*>(data);
    } else if (command == 11 && data != nullptr) {
        event.flag = *static_cast<const std::uint8_t*>(data);
    } else if (command == 14 && data != nullptr) {
        event.text = static_cast<const TextOutput*>(data)->output;
    }
    g_events->push_back(event);
    return (*g_answer && !(*g_answer)(event)) ? 0 : 1;
}

}  // namespace

// Looks up by drive letter only; a letter never added yields nullopt.
std::optional<VolumeDevice> TestVolumeDevices::deviceFor(const platform::DriveRoot& root) {
    auto it = devices.find(root.letter());
    if (it == devices.end()) {
        return std::nullopt;
    }
    return it->second;
}

// Counts each call and hands back whatever the test put in releaseAnswer, Granted unless changed.
ExclusiveUse TestVolumeDevices::releaseForExclusiveUse(const platform::DriveRoot&) {
    ++releaseCalls;
    return releaseAnswer;
}

std::map<std::string, std::string> probe(const std::string& path) {
    std::map<std::string, std::string> tags;
    // Each output line is split at its first '=', so a value may itself contain '=', and lines
    // without one are dropped; a later duplicate key overwrites an earlier one.
    std::istringstream lines(runCommand("blkid -p -o export " + path).output);
    std::string line;
    while (std::getline(lines, line)) {
        std::size_t equals = line.find('=');
        if (equals != std::string::npos) {
            tags[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return tags;
}

std::uint64_t contentHash(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        // An unopenable path yields 0 rather than failing the test.
        return 0;
    }
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a over (offset, byte) of the data
    auto mix = [&hash](unsigned char byte) { hash = (hash ^ byte) * 1099511628211ull; };
    std::vector<char> buffer(1 << 20);
    const off_t end = lseek(fd, 0, SEEK_END);
    off_t offset = 0;
    while (offset < end) {
        // Holes of a sparse image read as zeros: only the data between them is read. A block
        // device has no holes and is read whole.
        off_t data = lseek(fd, offset, SEEK_DATA);
        if (data < 0) {
            break;
        }
        // If SEEK_HOLE fails, the data run is taken to reach the end of the file.
        off_t hole = lseek(fd, data, SEEK_HOLE);
        if (hole < 0) {
            hole = end;
        }
        // The run's start offset enters the hash byte by byte, low byte first, before its data, so
        // the same bytes at another offset, or data laid out in different extents, hash
        // differently.
        for (int shift = 0; shift < 64; shift += 8) {
            mix(static_cast<unsigned char>(static_cast<std::uint64_t>(data) >> shift));
        }
        for (off_t at = data; at < hole;) {
            std::size_t want = static_cast<std::size_t>(
                std::min<off_t>(hole - at, static_cast<off_t>(buffer.size())));
            // Reads at most 1 MiB per pread; a failing or zero-length read ends this run and the
            // scan moves on from the hole.
            ssize_t n = pread(fd, buffer.data(), want, at);
            if (n <= 0) {
                break;
            }
            for (ssize_t i = 0; i < n; ++i) {
                mix(static_cast<unsigned char>(buffer[static_cast<std::size_t>(i)]));
            }
            at += n;
        }
        offset = hole;
    }
    ::close(fd);
    return hash;
}

void writeMarker(const std::string& path, std::uint64_t offset, const std::string& marker) {
    int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(pwrite(fd, marker.data(), marker.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(marker.size()));
    // Flushed so the marker is on the medium before the library opens the file or its loop device.
    fsync(fd);
    ::close(fd);
}

std::string readAt(const std::string& path, std::uint64_t offset, std::size_t length) {
    std::string data(length, '\0');
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        return {};
    }
    ssize_t n = pread(fd, data.data(), length, static_cast<off_t>(offset));
    ::close(fd);
    // A short read keeps only the bytes read; a failed read, or one starting past the end, gives
    // an empty string.
    data.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return data;
}

// m_sticks is declared before folder, so it is built first and folder can take its directory;
// reordering the members would read an unconstructed LoopSticks.
FormatLibraryTest::FormatLibraryTest()
    : options(LinuxFormatOptions::defaults("CP437")), folder(m_sticks.folder().string()) {}

FormatLibraryTest::~FormatLibraryTest() = default;

bool FormatLibraryTest::isRoot() {
    return geteuid() == 0;
}

std::string FormatLibraryTest::addImage(char letter, std::uint64_t bytes, const std::string& name) {
    // With no name the image is named after the letter, e.g. 'E' gives folder/E.img.
    std::string path = folder + "/" + (name.empty() ? std::string(1, letter) + ".img" : name);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    // O_TRUNC empties any existing file and ftruncate extends it, so the image is all hole at the
    // requested size.
    EXPECT_EQ(ftruncate(fd, static_cast<off_t>(bytes)), 0);
    ::close(fd);
    VolumeDevice device;
    device.letter = letter;
    device.path = path;
    device.isImageFile = true;
    device.type = DriveTypeCode::Removable;
    // Registered as a removable image file, replacing any device the letter already had.
    devices.devices[letter] = device;
    return path;
}

std::string FormatLibraryTest::addLoopDevice(char letter, std::uint64_t bytes,
                                             std::uint32_t sectorSize) {
    // The backing file, e.g. E-backing.img, is first registered as an image and re-pointed at the
    // loop device below.
    std::string image = addImage(letter, bytes, std::string(1, letter) + "-backing.img");
    // The safety net: never hand the library anything but a loop device of our own.
    const std::string loop = m_sticks.attach(image, {.sectorSize = sectorSize});
    if (loop.empty()) {
        // On a failed attach the letter is dropped again, so no image entry stands in for the loop
        // device.
        devices.devices.erase(letter);
        return {};
    }
    VolumeDevice& device = devices.devices[letter];
    device.path = loop;
    // Letter and type stay as addImage set them; only the path and image flag change.
    device.isImageFile = false;
    return loop;
}

const std::vector<CallbackEvent>& FormatLibraryTest::format(char letter, std::u16string fileSystem,
                                                            std::u16string label, bool quick,
                                                            std::uint32_t clusterSize) {
    events.clear();
    // Built anew on each call, so changes a test makes to devices and options before calling take
    // effect.
    LinuxFormatLibrary library(devices, options);
    EXPECT_TRUE(library.load("fmifs.dll"));
    FormatExArguments arguments;
    arguments.root = std::u16string(1, static_cast<char16_t>(letter)) + u":\\";
    arguments.mediaFlag = kMediaHardDisk;
    arguments.fileSystemName = std::move(fileSystem);
    arguments.label = std::move(label);
    // Quick is passed as all ones, full as zero.
    arguments.quickFormat = quick ? 0xFFFFFFFFu : 0u;
    arguments.clusterSize = clusterSize;
    g_running = this;
    g_events = &events;
    // Set before formatEx because the callback can reach the fixture only through these globals.
    g_answer = &answer;
    library.formatEx(arguments, &recordCallback);
    g_running = nullptr;
    return events;
}

std::string FormatLibraryTest::texts() const {
    std::string joined;
    for (const CallbackEvent& event : events) {
        if (event.code == 14) {
            // Every code-14 text ends with a newline, the last one included.
            joined += event.text + "\n";
        }
    }
    return joined;
}

bool FormatLibraryTest::sawCode(std::uint32_t code) const {
    for (const CallbackEvent& event : events) {
        if (event.code == code) {
            return true;
        }
    }
    return false;
}

std::optional<bool> FormatLibraryTest::finishedFlag() const {
    // Only a run whose last event is code 11 has a flag; an empty run or any other last code gives
    // nullopt.
    if (events.empty() || events.back().code != 11) {
        return std::nullopt;
    }
    return events.back().flag != 0;
}

bool FormatLibraryTest::succeeded() const {
    // Needs a true final flag with a code-1 event right before it, so a run of one event can never
    // succeed.
    return finishedFlag() == true && events.size() >= 2 && events[events.size() - 2].code == 1;
}

}  // namespace calvora::storage::testing
