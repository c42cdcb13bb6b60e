// Times one "FormatEx" of the Linux format library on a device or image file, for
// bench/format_vs_dd.sh: format_library_bench PATH FS full|quick [fastest|writes]
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "storage/client/disk_service_client.h"
#include "storage/client/format_library_via_service.h"
#include "storage/discovery/drive_table.h"
#include "storage/format/linux_format_library.h"

namespace {

using namespace calvora::platform;
using namespace calvora::storage;
using namespace calvora::storage::discovery;
using namespace calvora::storage::format;
using namespace calvora::storage::client;

// Hands the format library its single device: only a root with the device's letter finds it, and
// every request for exclusive use is granted at once.
class OneDevice final : public VolumeDevices {
public:
    explicit OneDevice(VolumeDevice device) : m_device(std::move(device)) {}
    std::optional<VolumeDevice> deviceFor(const calvora::platform::DriveRoot& root) override {
        return root.letter() == m_device.letter ? std::optional(m_device) : std::nullopt;
    }
    ExclusiveUse releaseForExclusiveUse(const calvora::platform::DriveRoot&) override {
        return ExclusiveUse::Granted;
    }

private:
    VolumeDevice m_device;
};

bool g_success = false;

// Called from the format call, it answers 1 for every command. At command 11 the byte behind data
// decides the exit code through g_success. At command 14, with BENCH_VERBOSE set, data is read as
// a TextOutput and its text goes to stderr.
std::uint8_t callback(std::uint32_t command, std::uint32_t, void* data) {
    if (command == 11 && data != nullptr) {
        g_success = *static_cast<std::uint8_t*>(data) != 0;
    }
    if (command == 14 && data != nullptr && std::getenv("BENCH_VERBOSE") != nullptr) {
        std::fprintf(stderr, "%s\n", static_cast<TextOutput*>(data)->output);
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: %s PATH FAT|FAT32|EXFAT|NTFS full|quick [fastest|writes] "
                     "[service]\n",
                     argv[0]);
        return 64;
    }
    struct stat status {};
    if (stat(argv[1], &status) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    VolumeDevice device;
    device.letter = 'E';
    device.path = argv[1];
    // A regular file is formatted as an image; anything else, such as a block device, is formatted
    // as a device.
    device.isImageFile = S_ISREG(status.st_mode);
    device.type = DriveTypeCode::Removable;
    OneDevice devices(device);
    LinuxFormatOptions options = LinuxFormatOptions::defaults("CP437");
    // Only "writes" changes the zero method; "fastest" or any other word keeps the defaults.
    if (argc > 4 && std::strcmp(argv[4], "writes") == 0) {
        options.zeroMethod = ZeroMethod::Writes;
    }
    // "service": the device goes through the disk service, as a window without rights has it
    // (started before the clock runs, as it is once per session).
    const bool viaService = argc > 5 && std::strcmp(argv[5], "service") == 0;
    DriveTable table;
    // Through the service, the drive table assigns the letter; 0 means the path could not be
    // attached.
    const char letter = viaService ? table.attach(argv[1]).letter : 'E';
    if (letter == 0) {
        std::fprintf(stderr, "%s: not in the drive table\n", argv[1]);
        return 1;
    }
    LinuxFormatLibrary inProcess(devices, options);
    calvora::storage::client::DiskServiceClient service({CALVORA_DISK_SERVICE});
    calvora::storage::client::FormatLibraryViaService relayed(service, table, inProcess, "CP437");
    // Both libraries are built either way; the relayed one takes the service, the table and the
    // in-process library.
    FormatLibrary& library = viaService ? static_cast<FormatLibrary&>(relayed) : inProcess;
    std::string why;
    if (viaService && !service.start(why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    library.load("fmifs.dll");
    FormatExArguments arguments;
    // With letter 'E' the root reads "E:\".
    arguments.root = {static_cast<char16_t>(letter), u':', u'\\'};
    arguments.mediaFlag = kMediaHardDisk;
    std::string fs = argv[2];
    // The name is widened byte by byte, which works for the plain ASCII names the usage lists.
    arguments.fileSystemName = std::u16string(fs.begin(), fs.end());
    arguments.label = u"BENCH";
    // All bits are set for "quick"; "full" or any other word gives 0.
    arguments.quickFormat = std::strcmp(argv[3], "quick") == 0 ? 0xFFFFFFFFu : 0u;
    arguments.clusterSize = 0;
    // The clock covers only formatEx; the service was started above, outside the measured time.
    const auto start = std::chrono::steady_clock::now();
    library.formatEx(arguments, &callback);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.3f\n", seconds);
    return g_success ? 0 : 1;
}
