// clvra-format: the format engine on the real drives of this machine, from the command line.
#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "clvra_format/drive_text.h"
#include "clvra_format/format_options.h"
#include "clvra_format/format_run.h"
#include "engine/Unit_formatdisk.h"
#include "platform/linux/drive_table.h"
#include "platform/linux/format_text.h"
#include "platform/linux/linux_format_library.h"
#include "platform/linux/linux_system.h"

namespace {

using namespace calvora;
using platform::DriveTypeCode;
using platform::linux_os::DriveTable;
using platform::linux_os::VolumeDevice;

volatile std::sig_atomic_t g_interrupted = 0;

void onInterrupt(int) {
    g_interrupted = 1;
}

std::string terminalCharset() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && *codeset != '\0' ? codeset : "UTF-8";
}

int listDrives(DriveTable& table) {
    for (const VolumeDevice& drive : table.drives()) {
        std::u16string root16 = {static_cast<char16_t>(drive.letter), u':', u'\\'};
        auto information = table.volumeInformation(root16);
        std::string label =
            information ? platform::linux_os::utf16ToUtf8(information->volumeName) : "";
        std::string fileSystem =
            information ? platform::linux_os::utf16ToUtf8(information->fileSystemName) : "";
        std::printf("%s  %s\n",
                    tools::driveListLine(drive.letter, drive.type, label, fileSystem,
                                         table.totalBytes(tools::driveNumber(drive.letter)))
                        .c_str(),
                    drive.path.c_str());
    }
    return tools::kExitFormatted;
}

bool confirmTerminal(const std::string& what) {
    return tools::confirmFormat(what, isatty(STDIN_FILENO) != 0, std::cin, stderr);
}

class FormatCommand {
public:
    explicit FormatCommand(const tools::FormatOptions& options) : m_options(options) {}
    int run();

private:
    // The target's drive letter, with the image made or attached as needed; 0 after an error.
    char resolveTarget(bool& confirmed, bool& createdFile);
    bool resizeImage(const std::string& path);

    const tools::FormatOptions& m_options;
    platform::linux_os::LinuxSystemInfo m_system;
    platform::linux_os::LinuxClock m_clock;
    platform::linux_os::LinuxCodePages m_codePages =
        platform::linux_os::LinuxCodePages::forUserLocale();
    DriveTable m_table;
};

bool FormatCommand::resizeImage(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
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

char FormatCommand::resolveTarget(bool& confirmed, bool& createdFile) {
    const std::string& target = m_options.target;
    if (char letter = tools::driveLetterOf(target)) {
        if ((m_table.logicalDrives() & (1u << (letter - 'A'))) == 0) {
            std::fprintf(stderr, "clvra-format: there is no drive %c: (see clvra-format --list)\n",
                         letter);
            return 0;
        }
        return letter;
    }
    struct stat status {};
    const bool exists = stat(target.c_str(), &status) == 0;
    if (m_options.createBytes) {
        if (exists && !S_ISREG(status.st_mode)) {
            std::fprintf(stderr, "clvra-format: --create makes image files; %s is not one\n",
                         target.c_str());
            return 0;
        }
        if (!exists) {
            if (!resizeImage(target)) {
                return 0;
            }
            createdFile = true;
        } else if (static_cast<std::uint64_t>(status.st_size) != *m_options.createBytes) {
            // Resizing loses data: ask first.
            if (!m_options.yes &&
                !confirmTerminal(
                    target + " (image file, resized to " +
                    tools::sizeText(static_cast<std::int64_t>(*m_options.createBytes)) + ")")) {
                return 0;
            }
            confirmed = true;
            if (!resizeImage(target)) {
                return 0;
            }
        }
    } else if (!exists) {
        std::fprintf(stderr, "clvra-format: %s: %s\n", target.c_str(), std::strerror(errno));
        return 0;
    }
    platform::linux_os::AttachResult attached = m_table.attach(target);
    if (!attached.ok()) {
        std::fprintf(stderr, "clvra-format: %s: %s\n", target.c_str(), attached.error.c_str());
        return 0;
    }
    return attached.letter;
}

int FormatCommand::run() {
    // Labels come in the terminal's character set; the engine takes the ANSI code page.
    std::optional<std::string> label = platform::linux_os::convertExactly(
        m_options.label, terminalCharset(), m_codePages.ansiCodePage());
    if (!label) {
        std::fprintf(stderr,
                     "clvra-format: the label \"%s\" has characters code page %s cannot hold\n",
                     m_options.label.c_str(), m_codePages.ansiCodePage().c_str());
        return tools::kExitUsage;
    }

    bool confirmed = false;
    bool createdFile = false;
    const char letter = resolveTarget(confirmed, createdFile);
    if (letter == 0) {
        return tools::kExitFailed;
    }
    auto refuse = [&](const std::string& why) {
        std::fprintf(stderr, "clvra-format: %s\n", why.c_str());
        if (createdFile) {
            ::unlink(m_options.target.c_str());
        }
        return tools::kExitFailed;
    };
    std::optional<VolumeDevice> device = m_table.deviceFor(letter);
    if (!device) {
        return refuse(tools::driveRoot(letter) + " has no device behind it");
    }
    if (device->isSystem) {
        return refuse(tools::driveRoot(letter) + " (" + device->path +
                      ") holds the running system and is never formatted");
    }
    if (device->type == DriveTypeCode::Fixed && !m_options.allowFixed) {
        return refuse(tools::driveRoot(letter) + " (" + device->path +
                      ") is a fixed drive; pass --allow-fixed to format it");
    }
    const std::string description =
        tools::driveRoot(letter) + " (" + device->path + ", " + tools::driveTypeName(device->type) +
        ", " + tools::sizeText(m_table.totalBytes(tools::driveNumber(letter))) + ") as " +
        tools::fileSystemName(m_options.fileSystemIndex);
    if (!m_options.yes && !confirmed && !confirmTerminal(description)) {
        return refuse("not formatted");
    }

    platform::linux_os::LinuxFormatLibrary library(
        m_table, platform::linux_os::LinuxFormatOptions::defaults(m_codePages.oemCodePage()));
    engine::FmifsBinding binding(library, m_system);

    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    tools::FormatRunIo io;
    io.outIsTerminal = isatty(STDOUT_FILENO) != 0;
    io.errIsTerminal = isatty(STDERR_FILENO) != 0;
    io.toTerminal = [this, charset = terminalCharset()](const std::string& line) {
        return platform::linux_os::convertLoosely(line, m_codePages.ansiCodePage(), charset);
    };
    io.interruptRequested = [] { return g_interrupted != 0; };
    return tools::runFormat({binding, m_table, m_clock, m_codePages}, tools::driveRoot(letter),
                            m_options, *label, io);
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
    return FormatCommand(options).run();
}
