/*
 * Implements RecordingView's message boxes and event pump: each box is recorded in boxes as a kind
 * prefix followed by its narrowed text, answers come from answerOk or the questionAnswers queue,
 * and processPendingEvents counts its runs and calls the optional hook; latin1 and narrow convert
 * between byte strings and UTF-16, one unit at a time.
 */
#include "recording_view.h"

namespace calvora::app::testing {

std::u16string latin1(std::string_view text) {
    std::u16string wide;
    for (char c : text) {
        wide.push_back(static_cast<unsigned char>(c));
    }
    return wide;
}

std::string narrow(std::u16string_view text) {
    std::string bytes;
    for (char16_t c : text) {
        // Units at 0x100 and above become '?', so only Latin-1 text survives a round trip.
        bytes.push_back(c < 0x100 ? static_cast<char>(c) : '?');
    }
    return bytes;
}

bool RecordingView::warningBox(const std::u16string& text) {
    boxes.push_back("warning: " + narrow(text));
    return answerOk;
}

bool RecordingView::informationBox(const std::u16string& text) {
    boxes.push_back("information: " + narrow(text));
    return answerOk;
}

bool RecordingView::questionBox(const std::u16string& text, const std::u16string& caption) {
    boxes.push_back("question: " + narrow(text) + " | " + narrow(caption));
    // The hook sees the question before any answer is taken from the queue.
    if (whileQuestionOpen) {
        whileQuestionOpen(text);
    }
    // An empty queue answers Yes, so tests script only the questions that must be refused.
    if (questionAnswers.empty()) {
        return true;
    }
    const bool answer = questionAnswers.front();
    questionAnswers.pop_front();
    return answer;
}

void RecordingView::errorBox(const std::u16string& text) {
    boxes.push_back("error: " + narrow(text));
}

void RecordingView::processPendingEvents() {
    ++pendingEventRuns;
    if (onPendingEvents) {
        onPendingEvents();
    }
}

std::vector<std::string> RecordingView::reportText() const {
    std::vector<std::string> lines;
    for (const std::u16string& line : report) {
        lines.push_back(narrow(line));
    }
    return lines;
}

}  // namespace calvora::app::testing
