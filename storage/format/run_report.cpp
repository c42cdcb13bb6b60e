/*
 * Formats sizes and failure texts for a format run, and passes progress, text, result codes and
 * the final outcome to a callback through Reporter. Without a callback, sends do nothing, and fail
 * keeps its code and reason in m_refusal instead. A callback answer of zero, while listening,
 * records a stop that later stopAsked checks see.
 */
#include "storage/format/run_report.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/linux/text_encoding.h"

namespace calvora::storage::format {

std::string reportSizeText(std::uint64_t bytes) {
    constexpr double kMiB = 1024.0 * 1024.0;
    char text[64];
    // The threshold is 10 GiB: 9.5 GiB shows as "9728.0 MiB", and 12 GiB as "12.0 GiB".
    if (bytes >= 10ull * 1024 * 1024 * 1024) {
        std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1024.0 * kMiB));
    } else {
        std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / kMiB);
    }
    return text;
}

// Only a block device is judged. A regular file, or a failing fstat, never counts as gone. A size
// of 0, or ENODEV or ENXIO from the size query, counts as gone.
bool deviceHasGone(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISBLK(status.st_mode)) {
        return false;
    }
    std::uint64_t bytes = 0;
    if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0) {
        return errno == ENODEV || errno == ENXIO;
    }
    return bytes == 0;
}

bool deviceHasGone(int fd, int error) {
    return error == ENODEV || error == ENXIO || error == ENOMEDIUM || deviceHasGone(fd);
}

std::string driveGoneText(std::string_view what) {
    return "The drive has gone (pulled out, or its medium taken out): " + std::string(what) +
           " Plug it in again and format it.";
}

std::string writeProtectedReason(const std::string& drive) {
    return drive +
           " is write-protected: release its lock switch, or use another medium. Nothing "
           "was written.";
}

void Descriptor::reset(int fd) {
    // Any earlier descriptor is closed first, so reset(-1) only closes.
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = fd;
}

bool Reporter::progress(std::int32_t percent) {
    std::int32_t value = percent;
    return send(fmifs_code::kProgress, &value);
}

void Reporter::text(std::string_view utf8) {
    const std::string oem = platform::linux_os::utf8ToOem(utf8, m_oem);
    platform::TextOutput output{1, oem.c_str()};
    send(fmifs_code::kOutput, &output);
}

void Reporter::finished(bool success) {
    std::uint8_t flag = success ? 1 : 0;
    send(fmifs_code::kDone, &flag);
}

void Reporter::fail(std::uint32_t code, std::string_view reason) {
    if (m_callback == nullptr) {
        m_refusal = PlanRefusal{code, std::string(reason)};
        return;
    }
    // A code of 0 sends no code message, only the reason and an unsuccessful end.
    if (code != 0) {
        this->code(code);
    }
    text(reason);
    finished(false);
}

void Reporter::failUntouched(bool stopped, std::string_view error) {
    fail(0, (stopped ? std::string("Stopped at your request before anything was written")
                     : std::string(error)) +
                ": the drive is as it was.");
}

bool Reporter::lastChanceToStop() {
    // A progress of 0 gives the callback one last chance to answer with a stop before anything is
    // written.
    progress(0);
    if (stopAsked()) {
        failUntouched(true);
        return false;
    }
    return true;
}

bool Reporter::send(std::uint32_t code, void* data) {
    if (m_callback == nullptr) {
        return true;
    }
    const bool goOn = m_callback(code, 0, data) != 0;
    // Outside listening, a zero answer is returned but not recorded as a stop.
    if (!goOn && m_listening) {
        m_stopAsked = true;
    }
    return goOn;
}

}  // namespace calvora::storage::format
