#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/format_library.h"
#include "storage/format/format_plan.h"

namespace calvora::storage::format {

// A size as the report gives it: "12.3 MiB", and "45.6 GiB" from 10 GiB on.
std::string reportSizeText(std::uint64_t bytes);

// The device behind fd has gone: the kernel gives a removed disk (a stick pulled out, a card
// taken out) no size. Never true for an image file.
bool deviceHasGone(int fd);
// The same, judging also by the error a read, write or flush of it has just given: a disk
// being removed answers ENODEV, ENXIO or ENOMEDIUM while the kernel may still give it its size.
bool deviceHasGone(int fd, int error);
// The report's line for a drive that has gone; `what` tells what became of the run's work.
std::string driveGoneText(std::string_view what);

// Why a write-protected medium (a lock switch, a read-only device) is refused; drive names it.
std::string writeProtectedReason(const std::string& drive);

// Owns a file descriptor.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    void reset(int fd = -1);

private:
    int m_fd = -1;
};

// Speaks to the engine through its callback, in the library's codes. Without a callback (a
// check alone) it keeps the refusal instead.
class Reporter {
public:
    Reporter(platform::FormatCallback callback, std::string oemCodePage)
        : m_callback(callback), m_oem(std::move(oemCodePage)) {}

    const std::optional<PlanRefusal>& refusal() const { return m_refusal; }

    // False when the engine asked to stop.
    bool progress(std::int32_t percent);
    void code(std::uint32_t code) { send(code, nullptr); }
    void text(std::string_view utf8);
    void finished(bool success);
    // Reports a refusal or failure: its code (if any), the reason, and the unsuccessful end.
    void fail(std::uint32_t code, std::string_view reason);
    // A run that ends before its first write, stopped at the engine's request or failed with
    // error: the drive holds what it held, and the report says so.
    void failUntouched(bool stopped, std::string_view error = {});
    // The engine's last word before the first write: 0 %, and a stop asked now ends the run
    // with the drive as it was. False when it stopped.
    bool lastChanceToStop();
    bool stopAsked() const { return m_stopAsked; }
    // From the first write on, a stop is handled by the step that can stop safely: further
    // answers change nothing.
    void stopListening() { m_listening = false; }

private:
    bool send(std::uint32_t code, void* data);

    platform::FormatCallback m_callback;
    std::string m_oem;
    bool m_stopAsked = false;
    bool m_listening = true;
    std::optional<PlanRefusal> m_refusal;
};

}  // namespace calvora::storage::format
