#pragma once

#include <string>

namespace calvora::services::update {

// The message boxes of the update offer, and the main window's place in front.
class UpdateDialogs {
public:
    enum class Answer { Yes, No, Other };

    virtual ~UpdateDialogs() = default;

    // Yes and No buttons, the question-mark icon.
    virtual Answer askQuestion(const std::u16string& caption, const std::u16string& text) = 0;
    // One "OK" button each.
    virtual void showWarning(const std::u16string& text) = 0;
    virtual void showInformation(const std::u16string& text) = 0;
    virtual void bringMainWindowToFront() = 0;
};

// The current language's text of a message constant, as the windows show it.
class ConstantTexts {
public:
    virtual ~ConstantTexts() = default;

    virtual std::u16string constantText(std::string_view name) = 0;
};

}  // namespace calvora::services::update
