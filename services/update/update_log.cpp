/*
 * Builds the update log's time stamps from the component's date and time pictures and appends
 * stamped lines to the log file, trimming the file first when the new line would push it past its
 * limit. write formats the stamp, adds text and detail, passes the line's length to makeRoomFor,
 * then appends; file-system errors only skip steps.
 */
#include "update/update_log.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace calvora::services::update {
namespace {

std::string twoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value % 100);
    return text;
}

// Scans the picture left to right, matching the four-letter token first; "mm" is always the month,
// since minutes are "nn". The separator mark becomes the given separator and any other character
// is copied, so "hh:nn:ss" with "." at 9:05:07 gives "09.05.07".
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

void UpdateLog::makeRoomFor(std::size_t lineBytes) const {
    namespace fs = std::filesystem;
    std::error_code error;
    const std::uintmax_t size = fs::file_size(m_path, error);
    if (error || size + lineBytes <= kMaxBytes) {
        return;
    }
    std::ifstream in(m_path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    in.close();
    // Whole lines only: cut after the first line end inside the part that is kept.
    std::size_t keepFrom = text.size() > kKeptBytes ? text.size() - kKeptBytes : 0;
    // With 40000 bytes, keepFrom starts at 23616; the search begins one byte earlier so that a
    // line ending right there puts the cut exactly on it, and a next line end at 23700 leaves
    // 16299 bytes.
    if (keepFrom > 0) {
        const std::size_t lineEnd = text.find('\n', keepFrom - 1);
        // Without a line end in the kept part, the whole old text is dropped.
        keepFrom = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
    }
    // Written aside and renamed over the log, so that a failure leaves the old log whole.
    const std::string aside = m_path + ".new";
    {
        std::ofstream out(aside, std::ios::binary | std::ios::trunc);
        out.write(text.data() + keepFrom, static_cast<std::streamsize>(text.size() - keepFrom));
        if (!out.flush()) {
            out.close();
            fs::remove(aside, error);
            return;
        }
    }
    fs::rename(aside, m_path, error);
    if (error) {
        fs::remove(aside, error);
    }
}

void UpdateLog::write(std::string_view text, std::string_view detail) {
    std::string line = formatStamp(m_stamp, m_now()) + ' ' + std::string(text);
    if (!detail.empty()) {
        line += ' ';
        line += detail;
    }
    // Windows line ends, counted in the size passed to makeRoomFor.
    line += "\r\n";
    makeRoomFor(line.size());
    std::ofstream out(m_path, std::ios::binary | std::ios::app);
    out << line;
}

std::tm localTimeNow() {
    const std::time_t now = std::time(nullptr);
    // One thread only, so the shared buffer of localtime is safe here.
    return *std::localtime(&now);
}

}  // namespace calvora::services::update
