#include "update/update_log.h"

#include <cstdio>
#include <fstream>

namespace calvora::services::update {
namespace {

std::string twoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value % 100);
    return text;
}

std::string expand(std::string_view picture, std::string_view separator, const std::tm& time,
                   char separatorMark) {
    std::string out;
    for (std::size_t i = 0; i < picture.size();) {
        const std::string_view rest = picture.substr(i);
        if (rest.rfind("yyyy", 0) == 0) {
            out += std::to_string(time.tm_year + 1900);
            i += 4;
        } else if (rest.rfind("dd", 0) == 0) {
            out += twoDigits(time.tm_mday);
            i += 2;
        } else if (rest.rfind("mm", 0) == 0) {
            out += twoDigits(time.tm_mon + 1);
            i += 2;
        } else if (rest.rfind("hh", 0) == 0) {
            out += twoDigits(time.tm_hour);
            i += 2;
        } else if (rest.rfind("nn", 0) == 0) {
            out += twoDigits(time.tm_min);
            i += 2;
        } else if (rest.rfind("ss", 0) == 0) {
            out += twoDigits(time.tm_sec);
            i += 2;
        } else {
            if (picture[i] == separatorMark) {
                out += separator;
            } else {
                out += picture[i];
            }
            ++i;
        }
    }
    return out;
}

}  // namespace

std::string formatStamp(const LogStamp& stamp, const std::tm& time) {
    return expand(stamp.dateFormat, stamp.dateSeparator, time, '/') + " " +
           expand(stamp.timeFormat, stamp.timeSeparator, time, ':');
}

UpdateLog::UpdateLog(std::string path, LogStamp stamp, Now now)
    : m_path(std::move(path)), m_stamp(std::move(stamp)), m_now(std::move(now)) {}

void UpdateLog::write(std::string_view text, std::string_view detail) {
    std::ofstream out(m_path, std::ios::binary | std::ios::app);
    out << formatStamp(m_stamp, m_now()) << ' ' << text;
    if (!detail.empty()) {
        out << ' ' << detail;
    }
    out << "\r\n";
}

std::tm localTimeNow() {
    const std::time_t now = std::time(nullptr);
    // One thread only, so the shared buffer of localtime is safe here.
    return *std::localtime(&now);
}

}  // namespace calvora::services::update
