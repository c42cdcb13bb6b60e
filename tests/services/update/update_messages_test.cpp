/*
 * Checks the update messages of several system languages against the real locale decoding. Each
 * text is looked up by message and system language id. It is then decoded with the language id
 * that the message itself returns, and compared either with its raw bytes or with the expected
 * UTF-16 text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/linux/language_locale_env.h"
#include "update/update_messages.h"

namespace calvora::services::update {
namespace {

TEST(UpdateMessages, EachLanguageHasADistinctTextForEveryMessage) {
    platform::linux_os::LocaleSystemLanguage decoding;
    for (std::uint16_t systemLangId : {1033, 1031, 3079, 1038, 1049}) {
        std::set<std::string_view> seen;
        // The loop assumes that UpdateText runs without gaps from zero up to RestartFailed.
        for (int i = 0; i <= static_cast<int>(UpdateText::RestartFailed); ++i) {
            const auto message = updateMessage(static_cast<UpdateText>(i), systemLangId);
            EXPECT_FALSE(message.text.empty());
            // The set holds views of the texts, so a repeated text fails to insert and is printed.
            EXPECT_TRUE(seen.insert(message.text).second) << message.text;
            // Every byte means a character in its code page: none became '?'.
            const std::u16string decoded = decoding.decodeText(message.text, message.langId);
            // Any '?' the decoding put in place of an unmappable byte would make the decoded count
            // higher than the raw count.
            EXPECT_EQ(std::count(decoded.begin(), decoded.end(), u'?'),
                      std::count(message.text.begin(), message.text.end(), '?'))
                << message.text;
        }
    }
}

TEST(UpdateMessages, TheShutdownQuestionInEachLanguage) {
    platform::linux_os::LocaleSystemLanguage decoding;
    const struct {
        std::uint16_t langId;
        std::u16string text;
    } cases[] = {
        {1033, u"Shutdown application to update executable files ?"},
        {2057, u"Shutdown application to update executable files ?"},
        {1049, u"Shutdown application to update executable files ?"},
        {1031, u"Anwendung beenden, um ausführbare Dateien zu aktualisieren ?"},
        {3079, u"Anwendung beenden, um ausführbare Dateien zu aktualisieren ?"},
        {1038, u"Leállítja az alkalmazást, hogy frissítse a programot ?"},
    };
    // 2057 and 1049 expect the English question and 3079 expects the German one. The text is
    // always decoded with the language id the message returns, not with the system's id.
    for (const auto& c : cases) {
        const auto message = updateMessage(UpdateText::ShutdownPrompt, c.langId);
        EXPECT_EQ(decoding.decodeText(message.text, message.langId), c.text) << c.langId;
    }
}

}  // namespace
}  // namespace calvora::services::update
