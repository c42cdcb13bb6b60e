#pragma once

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
// logging never stops an update.
class UpdateLog {
public:
    using Now = std::function<std::tm()>;

    UpdateLog(std::string path, LogStamp stamp, Now now);

    void write(std::string_view text, std::string_view detail = {});

private:
    std::string m_path;
    LogStamp m_stamp;
    Now m_now;
};

// The local time now.
std::tm localTimeNow();

}  // namespace calvora::services::update
