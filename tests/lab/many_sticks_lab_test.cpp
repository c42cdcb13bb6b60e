// A duplicator's hub: 32 small sticks on four USB hubs, more than the 24 letters C to Z, formatted
// in one clvra-format call as --list names them (a letter, or the volume path of a stick beyond
// the letters). None is refused for want of a letter, and each report is its own stick's.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "lab_suite.h"

namespace calvora::lab {
namespace {

constexpr int kSticks = 32;

// The id encodes the hub and the slot on it, both from 1: index 13 gives "h2s6" (13 / 8 + 1 = 2,
// 13 % 8 + 1 = 6), and disks() puts that stick on hub 2 too.
std::string stickId(int index) {
    return "h" + std::to_string(index / 8 + 1) + "s" + std::to_string(index % 8 + 1);
}

// Each stick's old label names it: a report that shows it speaks of that stick.
std::string oldLabel(int index) {
    return "OLD" + std::to_string(index);
}

class ManySticksLab : public LabSuite<ManySticksLab> {
public:
    static constexpr const char* kGuestName = "many-sticks";
    static std::vector<LabDisk> disks() {
        std::vector<LabDisk> sticks;
        for (int i = 0; i < kSticks; ++i) {
            // Tiny and formatted already: the quick format of the same file system is granted.
            sticks.push_back({.id = stickId(i),
                              .bus = Bus::UsbHub,
                              .hub = i / 8 + 1,
                              .size = 4ull << 20,
                              .hostPrepare = "mkfs.fat -n " + oldLabel(i) + " \"$IMAGE\""});
        }
        return sticks;
    }
};

// Maps the second word of each line starting with `word` to the rest of that line; a later
// duplicate key overwrites an earlier one. A line with nothing after the key fails the last
// getline and is dropped, so an unlisted stick shows up as a short map.
std::map<std::string, std::string> fieldsOf(const std::string& text, const std::string& word) {
    std::map<std::string, std::string> fields;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string first, key, value;
        if (words >> first >> key && first == word && std::getline(words >> std::ws, value)) {
            fields[key] = value;
        }
    }
    return fields;
}

TEST_F(ManySticksLab, ThirtyTwoSticksOnHubsAreFormattedInOneCallEachByItsRoot) {
    checks(
        "32 sticks on four USB hubs: --list names 24 by letters and the rest by volume paths; "
        "one clvra-format call formats all of them by those roots, none refused for want of a "
        "letter, each report of its own stick (its old label, its root), each stick reads "
        "back the new label");
    // For each stick the script finds its guest device, takes the --list line that ends in two
    // spaces and that device, and keeps what comes before the first double space as the stick's
    // root.
    std::string script = "list=$($clvra_format --list) || exit 1\n";
    for (int i = 0; i < kSticks; ++i) {
        script += "dev=$(disk " + stickId(i) +
                  ") || exit 99\n"
                  "printf 'root " +
                  stickId(i) +
                  " %s\\n' \"$(printf '%s\\n' \"$list\" | grep \"  $dev\\$\" | sed 's/  .*//')\"\n"
                  "echo \"device " +
                  stickId(i) + " $dev\"\n";
    }
    const GuestRun listed = guest().run(script);
    ASSERT_EQ(listed.exitCode, 0) << listed.out << listed.err;
    const std::map<std::string, std::string> roots = fieldsOf(listed.out, "root");
    const std::map<std::string, std::string> devices = fieldsOf(listed.out, "device");
    // All 32 ids must come back with a root, or the later roots.at() lookups would throw.
    ASSERT_EQ(roots.size(), static_cast<std::size_t>(kSticks)) << listed.out;
    int byVolumePath = 0;
    std::string targets;
    for (const auto& [id, root] : roots) {
        ASSERT_FALSE(root.empty()) << id << " is not listed: " << listed.out;
        // The C++ literal is the text \\?\Volume{, the start of a volume path.
        byVolumePath += root.starts_with("\\\\?\\Volume{") ? 1 : 0;
        // Single quotes keep the backslashes and braces of a volume path away from the guest
        // shell.
        targets += " '" + root + "'";
    }
    // Only 24 letters (C to Z) exist, so at least 32 - 24 = 8 sticks must be named by volume path.
    EXPECT_GE(byVolumePath, kSticks - 24) << listed.out;

    // The trailing echo makes the script succeed either way, so the exit code is read from "exit
    // N" in the output; cd many puts the reports in the share's many/ folder.
    const GuestRun formatted =
        guest().run("mkdir -p many && cd many && $clvra_format --yes --quick --fs FAT --label DUP" +
                        targets + "; echo \"exit $?\"",
                    std::chrono::seconds(600));
    EXPECT_NE(formatted.out.find("exit 0"), std::string::npos) << formatted.out << formatted.err;
    EXPECT_EQ(formatted.err.find("letter"), std::string::npos) << formatted.err;

    for (int i = 0; i < kSticks; ++i) {
        const std::string id = stickId(i);
        SCOPED_TRACE(id + " " + roots.at(id));
        const std::string root = roots.at(id);
        // Report names use the letter alone ("E:" gives "E"), or "Volume-" plus the 36 characters
        // of the GUID after the brace.
        const std::string name =
            root.size() == 2 ? root.substr(0, 1) : "Volume-" + root.substr(root.find('{') + 1, 36);
        const std::string report = guest().shareFile("many/clvra-report-" + name + ".txt");
        EXPECT_NE(report.find("Volume Label  : " + oldLabel(i) + "\n"), std::string::npos)
            << report;
        // The report shows the root in upper case, and a letter root with its backslash, as "E:\";
        // only ASCII a to z are shifted.
        std::string upperRoot = root.size() == 2 ? root + "\\" : root;
        for (char& c : upperRoot) {
            c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        }
        EXPECT_NE(report.find("Volume Space  :  " + upperRoot), std::string::npos) << report;
        EXPECT_NE(report.find("Finished : OK"), std::string::npos) << report;
        EXPECT_NE(report.find("Volume Label  : DUP\n"), std::string::npos) << report;
    }
    std::string labels;
    for (const auto& [id, device] : devices) {
        // blkid -p probes the device itself, so the label read is what is on the stick now.
        labels += "echo \"" + id + " $(blkid -p -s LABEL -o value " + device + ")\"\n";
    }
    const GuestRun readBack = guest().run(labels);
    std::istringstream lines(readBack.out);
    int dup = 0;
    for (std::string line; std::getline(lines, line);) {
        dup += line.ends_with(" DUP") ? 1 : 0;
    }
    // Every one of the 32 sticks must read back DUP.
    EXPECT_EQ(dup, kSticks) << readBack.out << readBack.err;
}

}  // namespace
}  // namespace calvora::lab
