#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace calvora::services::update {

// How the log stamps its lines: the component's DateFormat/TimeFormat pictures ("dd", "mm",
// "yyyy", "hh", "nn", "ss"; "/" and ":" stand for the separators).
struct LogStamp {
    std::string dateFormat;
    std::string dateSeparator;
    std::string timeFormat;
    std::string timeSeparator;
};

std::string formatStamp(const LogStamp& stamp, const std::tm& time);

// Appends stamped lines to the update log. A log that cannot be written is skipped silently:
// logging never stops an update. The log stays small: when a line would take it over kMaxBytes,
// the oldest lines go, so that the newest kKeptBytes or less stay.
class UpdateLog {
public:
    using Now = std::function<std::tm()>;
    static constexpr std::uintmax_t kMaxBytes = 32 * 1024;
    static constexpr std::uintmax_t kKeptBytes = 16 * 1024;

    UpdateLog(std::string path, LogStamp stamp, Now now);

    void write(std::string_view text, std::string_view detail = {});

private:
    void makeRoomFor(std::size_t lineBytes) const;

    std::string m_path;
    LogStamp m_stamp;
    Now m_now;
};

// The local time now.
std::tm localTimeNow();

}  // namespace calvora::services::update
