#include <langinfo.h>
#include <locale.h>

#include <clocale>
#include <ctime>

#include "platform/linux/iconv_text.h"
#include "platform/linux/linux_system.h"

namespace calvora::platform::linux_os {
namespace {

// Plain numbers, which every code page holds.
constexpr char kNumericTime[] = "%H:%M:%S";
constexpr char kNumericDate[] = "%Y-%m-%d";

std::tm localNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// The locale's LC_TIME, without changing the process-wide locale ("" is the user's).
locale_t timeLocale(const std::string& name) {
    locale_t locale = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, name.c_str(), locale_t{});
    return locale != locale_t{} ? locale : newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "C", locale_t{});
}

std::string format(const char* picture, const std::tm& time, locale_t locale) {
    char buffer[128] = {};
    const std::size_t length = strftime_l(buffer, sizeof buffer, picture, &time, locale);
    return std::string(buffer, length);
}

}  // namespace

LinuxClock::LinuxClock(std::string ansiCodePage, std::string localeName)
    : m_ansiCodePage(std::move(ansiCodePage)), m_localeName(std::move(localeName)) {}

std::string LinuxClock::now(const char* picture, const char* numericPicture) const {
    const std::tm time = localNow();
    locale_t locale = timeLocale(m_localeName);
    const std::string text = format(picture, time, locale);
    const std::string codeset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    // The locale writes its own character set (UTF-8 nearly always); the report holds the ANSI
    // code page. What the code page cannot hold (CJK dates, for one) is written in numbers.
    const auto source =
        codeset == "UTF-8" ? SourceCharacters::Utf8Sequences : SourceCharacters::SingleBytes;
    if (auto converted = iconvConvert(text, codeset, m_ansiCodePage, source, std::nullopt)) {
        return *converted;
    }
    locale_t plain = newlocale(LC_TIME_MASK, "C", locale_t{});
    std::string numeric = format(numericPicture, time, plain);
    freelocale(plain);
    return numeric;
}

std::string LinuxClock::longTime() {
    return now("%X", kNumericTime);
}

std::string LinuxClock::shortDate() {
    return now("%x", kNumericDate);
}

}  // namespace calvora::platform::linux_os
