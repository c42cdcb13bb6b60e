// The help files tell of every control of the Formatter and Finish pages, in both languages,
// under the captions the window gives them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace calvora::services::help {
namespace {

// Every page of one language's help, as one text.
std::string helpText(const std::string& language) {
    const char* source = std::getenv("CALVORA_SOURCE_DIR");
    if (source == nullptr) {
        return {};
    }
    std::string text;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(source) + "/resources/help/" + language)) {
        if (entry.path().extension() == ".html") {
            std::ifstream file(entry.path());
            std::ostringstream bytes;
            bytes << file.rdbuf();
            text += bytes.str();
        }
    }
    return text;
}

TEST(HelpPages, TheNewControlsAreExplainedInBothLanguages) {
    ASSERT_NE(std::getenv("CALVORA_SOURCE_DIR"), nullptr) << "CALVORA_SOURCE_DIR is not set";
    struct Topic {
        const char* english;
        const char* hungarian;
    };
    const Topic topics[] = {
        {"Use the whole stick", "Teljes pendrive használata"},
        {"Check for bad and fake capacity", "Hibás és hamis kapacitás ellenőrzése"},
        {"Safely remove", "Biztonságos eltávolítás"},
        {"MB/s, about", "MB/s, még kb."},  // the speed and the time left
        {"time left", "hátralévő időt"},
    };
    const std::string english = helpText("en");
    const std::string hungarian = helpText("hu");
    for (const Topic& topic : topics) {
        EXPECT_NE(english.find(topic.english), std::string::npos) << topic.english;
        EXPECT_NE(hungarian.find(topic.hungarian), std::string::npos) << topic.hungarian;
    }
}

}  // namespace
}  // namespace calvora::services::help
