// clvra-format: the format engine on the real drives of this machine, from the command line.
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "clvra_format/drive_text.h"
#include "clvra_format/format_options.h"
#include "clvra_format/format_run.h"
#include "clvra_format/probe_command.h"
#include "clvra_format/run_signals.h"
#include "clvra_format/side_by_side.h"
#include "engine/Unit_formatdisk.h"
#include "platform/ascii_case.h"
#include "platform/linux/linux_process.h"
#include "platform/linux/linux_system.h"
#include "platform/linux/text_encoding.h"
#include "storage/client/disk_service_client.h"
#include "storage/client/drive_power_off.h"
#include "storage/client/format_library_via_service.h"
#include "storage/client/volumes_via_service.h"
#include "storage/discovery/disk_layout.h"
#include "storage/discovery/drive_table.h"
#include "storage/discovery/partition_table_probe.h"
#include "storage/format/kernel_partitions.h"
#include "storage/format/linux_format_library.h"

namespace {

using namespace calvora;
using platform::DriveTypeCode;
using storage::VolumeDevice;
using storage::discovery::DriveTable;

volatile std::sig_atomic_t g_interrupted = 0;

void onInterrupt(int) {
    g_interrupted = 1;
}

std::string terminalCharset() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && *codeset != '\0' ? codeset : "UTF-8";
}

int listDrives(DriveTable& table) {
    // One look at the machine for the whole list: every line is answered from it.
    const DriveTable::ScanHold oneScan(table, DriveTable::ScanHold::From::LastScan);
    storage::discovery::StickLayouts layouts(table, nullptr, {}, "/sys",
                                             [&table] { return table.blockDevices(); });
    // Drives beyond the letters come last, each named by its volume path.
    for (const VolumeDevice& drive : table.drives()) {
        const platform::DriveRoot root = drive.root();
        const std::u16string root16 = root.text16();
        auto information = table.volumeInformation(root16);
        std::string label =
            information ? platform::linux_os::utf16ToUtf8(information->volumeName) : "";
        std::string fileSystem =
            information ? platform::linux_os::utf16ToUtf8(information->fileSystemName) : "";
        // A stick --whole-device would give back as one drive.
        const std::string layout = layouts.oddLayoutAt(root);
        const std::string mark = layout.empty() ? "" : "  [odd layout: " + layout + "]";
        std::printf("%s  %s%s\n",
                    tools::driveListLine(root, drive.type, label, fileSystem,
                                         table.totalBytesOfRoot(root16))
                        .c_str(),
                    drive.path.c_str(), mark.c_str());
    }
    return tools::kExitFormatted;
}

bool confirmTerminal(const std::string& what) {
    return tools::confirmFormat(what, isatty(STDIN_FILENO) != 0, std::cin, stderr);
}

class FormatCommand {
public:
    explicit FormatCommand(const tools::FormatOptions& options)
        : m_options(options), m_library(m_table, libraryOptions(options)) {
        m_serviceLibrary.setCapacityCheck(options.verify);
    }
    ~FormatCommand();
    int run();
    // Every refusal, before anything is changed: none when the target may be formatted, else
    // the exit code (the reason is on stderr).
    std::optional<int> prepare();
    // After prepare (and the question): the format itself.
    int formatPrepared();
    // What the question names: the drive, its device, type and size, the file system.
    const std::string& description() const { return m_description; }
    // The device or image file the target stands for.
    const std::string& devicePath() const { return m_device.path; }

private:
    static storage::format::LinuxFormatOptions libraryOptions(const tools::FormatOptions& options);
    // The target's drive root (a letter's, or a volume path), with the image or device
    // attached as needed; empty after an error. An image --create makes or resizes is made
    // here empty (createdFile), and given its size only once every check has passed.
    platform::DriveRoot resolveTarget(bool& createdFile);
    // A disk whose partitions the kernel lists is reached through the first of them, whose
    // letter the new partition keeps; anything else as it is.
    std::string wholeStickTarget(const std::string& target) const;
    // Every refusal the format library would give, asked before anything is changed.
    std::optional<storage::format::PlanRefusal> libraryRefusal(const platform::DriveRoot& root,
                                                               const std::string& label);
    bool resizeImage(const std::string& path);
    std::int64_t volumeBytes();
    int refuse(const std::string& why, bool createdFile);

    const tools::FormatOptions& m_options;
    platform::linux_os::LinuxSystemInfo m_system;
    platform::linux_os::LinuxClock m_clock;
    platform::linux_os::LinuxCodePages m_codePages =
        platform::linux_os::LinuxCodePages::forUserLocale();
    // A target named by its path needs no free letter: only it gets one (or its volume path).
    DriveTable m_table{{},
                       tools::driveRootOf(m_options.target)
                           ? storage::discovery::DriveTableScope::EveryVolume
                           : storage::discovery::DriveTableScope::NamedOnly};
    storage::format::LinuxFormatLibrary m_library;
    // Without rights, devices are formatted by the disk service (pkexec asks on the terminal);
    // image files stay in this process.
    const bool m_viaService = ::geteuid() != 0;
    storage::client::DiskServiceClient m_service{storage::client::diskServiceCommand(
        platform::linux_os::LinuxProgramLocation().programFolder())};
    storage::client::FormatLibraryViaService m_serviceLibrary{
        m_service, m_table, m_library, m_codePages.oemCodePage(), m_options.allowFixed};
    storage::client::VolumesViaService m_serviceVolumes{m_table, m_table, m_service,
                                                        m_options.allowFixed};
    // What prepare found.
    std::string m_label;  // in the ANSI code page
    platform::DriveRoot m_root;
    VolumeDevice m_device;
    bool m_createdFile = false;
    bool m_resizes = false;
    std::string m_description;
};

FormatCommand::~FormatCommand() = default;

storage::format::LinuxFormatOptions FormatCommand::libraryOptions(
    const tools::FormatOptions& options) {
    storage::format::LinuxFormatOptions library = storage::format::LinuxFormatOptions::defaults(
        platform::linux_os::LinuxCodePages::forUserLocale().oemCodePage());
    library.allowFixedDrives = options.allowFixed;
    library.checkCapacity = options.verify;
    return library;
}

bool FormatCommand::resizeImage(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(*m_options.createBytes)) != 0) {
        std::fprintf(stderr, "clvra-format: cannot make %s: %s\n", path.c_str(),
                     std::strerror(errno));
        if (fd >= 0) {
            ::close(fd);
        }
        return false;
    }
    ::close(fd);
    return true;
}

int FormatCommand::refuse(const std::string& why, bool createdFile) {
    std::fprintf(stderr, "clvra-format: %s\n", why.c_str());
    if (createdFile) {
        ::unlink(m_options.target.c_str());
    }
    return tools::kExitFailed;
}

std::string FormatCommand::wholeStickTarget(const std::string& target) const {
    if (!m_options.wholeStick) {
        return target;
    }
    std::error_code error;
    const std::string disk = std::filesystem::canonical(target, error).string();
    for (const storage::format::KernelPartition& partition :
         storage::format::kernelPartitions(disk)) {
        // An extended partition is a stub of a sector or two, not a volume.
        if (!error && partition.sizeBytes > 1024) {
            return storage::discovery::partitionDevicePath(disk, partition.number);
        }
    }
    return target;
}

platform::DriveRoot FormatCommand::resolveTarget(bool& createdFile) {
    const std::string& target = m_options.target;
    if (std::optional<platform::DriveRoot> root = tools::driveRootOf(target)) {
        if (!m_table.deviceFor(*root)) {
            std::fprintf(stderr, "clvra-format: there is no drive %s (see clvra-format --list)\n",
                         root->letter() != 0 ? std::string{root->letter(), ':'}.c_str()
                                             : root->text().c_str());
            return {};
        }
        return *root;
    }
    struct stat status {};
    const bool exists = stat(target.c_str(), &status) == 0;
    if (m_options.createBytes) {
        if (exists && !S_ISREG(status.st_mode)) {
            std::fprintf(stderr, "clvra-format: --create makes image files; %s is not one\n",
                         target.c_str());
            return {};
        }
        if (!exists) {
            // Empty until the checks have passed; removed again when they do not.
            int fd = ::open(target.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0) {
                std::fprintf(stderr, "clvra-format: cannot make %s: %s\n", target.c_str(),
                             std::strerror(errno));
                return {};
            }
            ::close(fd);
            createdFile = true;
        }
    } else if (!exists) {
        std::fprintf(stderr, "clvra-format: %s: %s\n", target.c_str(), std::strerror(errno));
        return {};
    }
    storage::discovery::AttachResult attached = m_table.attach(wholeStickTarget(target));
    if (!attached.ok()) {
        refuse(target + ": " + attached.error, createdFile);
        createdFile = false;
        return {};
    }
    return attached.root;
}

std::optional<storage::format::PlanRefusal> FormatCommand::libraryRefusal(
    const platform::DriveRoot& root, const std::string& label) {
    platform::FormatExArguments arguments{};
    arguments.mediaFlag = platform::kMediaHardDisk;
    arguments.root = root.text16();
    // The library's names are the display names in capitals: NTFS, FAT, FAT32, EXFAT.
    arguments.fileSystemName = m_codePages.ansiToUtf16(
        platform::asciiUpperCase(tools::fileSystemName(m_options.fileSystemIndex)));
    // As the engine hands them over: a to z raised, a cluster size the library takes or 0.
    arguments.label = m_codePages.ansiToUtf16(platform::asciiUpperCase(label));
    const std::int32_t cluster = m_options.clusterSize;
    arguments.clusterSize = cluster >= 512 && cluster <= 65536 && (cluster & (cluster - 1)) == 0
                                ? static_cast<std::uint32_t>(cluster)
                                : 0;
    arguments.wholeStick = m_options.wholeStick;
    arguments.partitionEndBytes = m_options.partitionEndBytes.value_or(0);
    std::optional<std::uint64_t> planned;
    if (m_options.createBytes) {
        planned = *m_options.createBytes;
    }
    if (m_viaService) {
        std::optional<VolumeDevice> device = m_table.deviceFor(root);
        if (device && !device->isImageFile && !device->path.empty()) {
            return m_serviceLibrary.refusalOf(arguments);
        }
    }
    return m_library.refusalOf(arguments, planned);
}

std::optional<int> FormatCommand::prepare() {
    // The table made for this run is the checks' one scan.
    const DriveTable::ScanHold oneScan(m_table, DriveTable::ScanHold::From::LastScan);
    // Labels come in the terminal's character set; the engine takes the ANSI code page.
    std::optional<std::string> label = platform::linux_os::convertExactly(
        m_options.label, terminalCharset(), m_codePages.ansiCodePage());
    if (!label) {
        std::fprintf(stderr,
                     "clvra-format: the label \"%s\" has characters code page %s cannot hold\n",
                     m_options.label.c_str(), m_codePages.ansiCodePage().c_str());
        return tools::kExitUsage;
    }
    m_label = *label;

    const platform::DriveRoot root = resolveTarget(m_createdFile);
    if (root.empty()) {
        return tools::kExitFailed;
    }
    m_root = root;
    const std::string rootText = root.text();
    std::optional<VolumeDevice> device = m_table.deviceFor(root);
    if (!device) {
        return refuse(rootText + " has no device behind it", m_createdFile);
    }
    m_device = *device;
    if (device->isSystem) {
        return refuse(
            rootText + " (" + device->path + ") holds the running system and is never formatted",
            m_createdFile);
    }
    if (device->type == DriveTypeCode::Fixed && !m_options.allowFixed) {
        return refuse(
            rootText + " (" + device->path + ") is a fixed drive; pass --allow-fixed to format it",
            m_createdFile);
    }
    if (std::optional<storage::format::PlanRefusal> refusal = libraryRefusal(root, m_label)) {
        refuse(refusal->reason, m_createdFile);
        // A drive in use is the drive check's answer, as the engine gives it.
        return refusal->code == storage::fmifs_code::kVolumeInUse ? tools::kExitDriveCheck
                                                                  : tools::kExitFailed;
    }

    m_resizes =
        m_options.createBytes && !m_createdFile && device->sizeBytes != *m_options.createBytes;
    const std::int64_t bytes = volumeBytes();
    m_description =
        m_resizes ? m_options.target + " (image file, resized to " + tools::sizeText(bytes) + ")"
        : m_options.wholeStick
            ? "the whole stick behind " + rootText + " (" + device->path + ", " +
                  tools::driveTypeName(device->type) + "), as one " +
                  tools::fileSystemName(m_options.fileSystemIndex) + " partition" +
                  (m_options.verify ? ", checked for bad and fake capacity first" : "")
            : rootText + " (" + device->path + ", " + tools::driveTypeName(device->type) + ", " +
                  tools::sizeText(bytes) + ") as " +
                  tools::fileSystemName(m_options.fileSystemIndex) +
                  (m_options.verify ? ", checked for bad and fake capacity first" : "");
    return std::nullopt;
}

std::int64_t FormatCommand::volumeBytes() {
    return m_options.createBytes ? static_cast<std::int64_t>(*m_options.createBytes)
                                 : m_table.totalBytesOfRoot(m_root.text16());
}

int FormatCommand::run() {
    if (std::optional<int> refused = prepare()) {
        return *refused;
    }
    if (!m_options.yes && !m_createdFile) {
        if (!confirmTerminal(m_description)) {
            return refuse("not formatted", m_createdFile);
        }
        // The answer may have taken a while: the run starts from the drives as they are now.
        m_table.refresh();
    }
    return formatPrepared();
}

int FormatCommand::formatPrepared() {
    // The format goes on from the checks' scan; the steps that must see the drive as it is now
    // (its mounts before the release, the medium before each write) look again.
    const DriveTable::ScanHold oneScan(m_table, DriveTable::ScanHold::From::LastScan);
    if (m_options.createBytes && (m_createdFile || m_resizes) && !resizeImage(m_options.target)) {
        return refuse("not formatted", m_createdFile);
    }

    platform::FormatLibrary& library =
        m_viaService ? static_cast<platform::FormatLibrary&>(m_serviceLibrary) : m_library;
    platform::Volumes& volumes =
        m_viaService ? static_cast<platform::Volumes&>(m_serviceVolumes) : m_table;
    engine::FmifsBinding binding(library, m_system);

    tools::answerRunSignals(onInterrupt);

    tools::FormatRunIo io;
    io.outIsTerminal = isatty(STDOUT_FILENO) != 0;
    io.errIsTerminal = isatty(STDERR_FILENO) != 0;
    io.toTerminal = [this, charset = terminalCharset()](const std::string& line) {
        return platform::linux_os::convertLoosely(line, m_codePages.ansiCodePage(), charset);
    };
    io.interruptRequested = [] { return g_interrupted != 0; };
    // The device's own size: a blank stick has no volume size to report.
    io.volumeBytes = !m_options.createBytes && m_device.sizeBytes > 0
                         ? static_cast<std::int64_t>(m_device.sizeBytes)
                         : volumeBytes();
    const int status = tools::runFormat({binding, volumes, m_clock, m_codePages}, m_root.text(),
                                        m_options, m_label, io);
    if (status != tools::kExitFormatted && m_createdFile) {
        // An image this run made holds nothing worth keeping when the format did not finish.
        ::unlink(m_options.target.c_str());
    }
    return status;
}

// The arguments that format one of several targets alone, without a question.
std::vector<std::string> oneTargetArguments(const tools::FormatOptions& options,
                                            const std::string& target) {
    std::vector<std::string> arguments{platform::linux_os::LinuxProgramLocation().programPath()};
    arguments.insert(arguments.end(),
                     {"--yes", "--fs", tools::fileSystemName(options.fileSystemIndex)});
    if (!options.label.empty()) {
        arguments.insert(arguments.end(), {"--label", options.label});
    }
    if (options.quick) {
        arguments.push_back("--quick");
    }
    if (options.clusterSize != 0) {
        arguments.insert(arguments.end(), {"--cluster", std::to_string(options.clusterSize)});
    }
    if (options.verify) {
        arguments.push_back("--verify");
    }
    if (options.allowFixed) {
        arguments.push_back("--allow-fixed");
    }
    if (options.wholeStick) {
        arguments.push_back("--whole-device");
    }
    if (options.partitionEndBytes) {
        arguments.insert(arguments.end(),
                         {"--partition-end", std::to_string(*options.partitionEndBytes)});
    }
    arguments.insert(arguments.end(), {"--", target});
    return arguments;
}

// Several targets: every one checked before any is written, one question for all, then one
// process each, side by side, each report in a file of its own.
int formatSeveral(const tools::FormatOptions& options) {
    std::vector<tools::FormatOptions> each;
    for (const std::string& target : options.targets) {
        tools::FormatOptions one = options;
        one.target = target;
        one.targets = {target};
        each.push_back(one);
    }
    std::vector<std::string> descriptions;
    std::vector<std::string> devices;
    std::optional<int> refused;
    for (const tools::FormatOptions& one : each) {
        FormatCommand command(one);
        std::optional<int> code = command.prepare();
        if (code) {
            refused = refused.value_or(*code);
            continue;
        }
        std::error_code error;
        const std::filesystem::path device =
            std::filesystem::canonical(command.devicePath(), error);
        const std::string path = error ? command.devicePath() : device.string();
        if (std::find(devices.begin(), devices.end(), path) != devices.end()) {
            std::fprintf(stderr, "clvra-format: %s is named twice\n", path.c_str());
            refused = refused.value_or(tools::kExitUsage);
        }
        devices.push_back(path);
        descriptions.push_back(command.description());
    }
    if (refused) {
        std::fputs("clvra-format: nothing was formatted\n", stderr);
        return *refused;
    }
    std::string all;
    for (const std::string& description : descriptions) {
        all += (all.empty() ? "" : ", ") + description;
    }
    if (!options.yes && !confirmTerminal(all)) {
        std::fputs("clvra-format: not formatted\n", stderr);
        return tools::kExitFailed;
    }

    std::vector<tools::StickRun> runs;
    for (const std::string& target : options.targets) {
        const std::string name = tools::reportName(target);
        std::string why;
        const std::string report = tools::claimReportFile(".", name, why);
        if (report.empty()) {
            std::fprintf(stderr, "clvra-format: %s; nothing was formatted\n", why.c_str());
            for (const tools::StickRun& claimed : runs) {
                ::unlink(claimed.reportPath.c_str());
            }
            return tools::kExitFailed;
        }
        runs.push_back({tools::driveLetterOf(target) != 0 ? name + ":" : name,
                        oneTargetArguments(options, target), report});
    }
    const std::vector<int> codes = tools::runSideBySide(runs, stderr, isatty(STDERR_FILENO) != 0);
    int status = tools::kExitFormatted;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        std::fprintf(stderr, "clvra-format: %s: report in %s\n", runs[i].name.c_str(),
                     runs[i].reportPath.c_str());
        if (status == tools::kExitFormatted) {
            status = codes[i];
        }
    }
    return status;
}

// --power-off: each target flushed, released and powered off, or why not.
int powerOffTargets(const tools::FormatOptions& options) {
    DriveTable table;
    const bool viaService = ::geteuid() != 0;
    storage::client::DiskServiceClient service{storage::client::diskServiceCommand(
        platform::linux_os::LinuxProgramLocation().programFolder())};
    storage::client::LinuxDrivePowerOff powerOff(table, viaService ? &service : nullptr);
    int status = tools::kExitFormatted;
    for (const std::string& target : options.targets) {
        std::optional<platform::DriveRoot> root = tools::driveRootOf(target);
        if (!root) {
            storage::discovery::AttachResult attached = table.attach(target);
            if (!attached.ok()) {
                std::fprintf(stderr, "clvra-format: %s: %s\n", target.c_str(),
                             attached.error.c_str());
                status = tools::kExitFailed;
                continue;
            }
            root = attached.root;
        }
        const platform::PowerOffResult result = powerOff.powerOffAt(*root);
        if (result.done) {
            std::fprintf(stderr, "clvra-format: %s is powered off and can be pulled\n",
                         target.c_str());
        } else {
            std::fprintf(stderr, "clvra-format: %s cannot be powered off: %s\n", target.c_str(),
                         result.reason.c_str());
            status = tools::kExitFailed;
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    const tools::ParseResult parsed =
        tools::parseFormatOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (std::optional<int> answered = tools::answerWithoutWork(parsed, CALVORA_VERSION)) {
        return *answered;
    }
    const tools::FormatOptions& options = *parsed.options;
    if (options.list) {
        DriveTable table;
        return listDrives(table);
    }
    if (options.powerOff) {
        return powerOffTargets(options);
    }
    if (options.probe) {
        tools::answerRunSignals(onInterrupt);
        return tools::probeTarget(options, [] { return g_interrupted != 0; });
    }
    if (options.targets.size() > 1) {
        return formatSeveral(options);
    }
    return FormatCommand(options).run();
}
