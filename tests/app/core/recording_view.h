#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/formatter_view.h"

namespace calvora::app::testing {

// The main window as the workflow sees it: controls as plain fields, every box and every
// page change recorded, answers to the boxes scripted.
class RecordingView final : public FormatterView {
public:
    // Controls.
    int driveIndex = 0;
    char letter = 'E';
    bool autoUpdate = false;
    std::u16string volumeLabel = u"DATA";
    bool labelFocused = false;
    int fileSystem = 2;
    bool quickFormat = true;
    bool compression = false;
    bool capacityCheck = false;
    bool formatDiskEnabled = true;
    bool abortEnabled = false;
    bool navigationEnabled = true;
    bool recommendationsFlashing = true;
    bool recommendationsEnabled = true;
    int progressPosition = -1;
    std::u16string percentText = u"0%";
    std::u16string progressText = u"  ";
    bool progressFailure = false;  // shown in the failure colour
    // The Finish and Aborting pages' word on the run; empty: still the waiting notice.
    std::u16string runEndNotice;
    bool runEndFailure = false;
    bool safelyRemoveOffered = false;
    // Every estimate shown, in order; an empty one clears it.
    std::vector<std::u16string> estimates;
    int page = kPageFormatter;
    bool conclusionVisible = false;
    bool abortConclusionVisible = false;
    std::map<WaitingAnimation, bool> animationRunning;
    std::map<WaitingAnimation, bool> animationVisible;
    std::vector<std::u16string> report;
    std::u16string logMemo;
    int interval = 30000;
    int language = 0;

    // Answers: OK for the warning and information boxes, the queue (then Yes) for questions.
    bool answerOk = true;
    std::deque<bool> questionAnswers;
    // Runs at every processPendingEvents, e.g. to click Abort while the format runs.
    std::function<void()> onPendingEvents;
    // Runs while the question box is open, before it is answered.
    std::function<void(const std::u16string& text)> whileQuestionOpen;

    // What happened.
    std::vector<std::string> boxes;  // "warning: text", "information: text", ...
    std::vector<int> pagesShown;
    std::vector<int> percentsShown;
    int beeps = 0;
    int pendingEventRuns = 0;
    bool terminated = false;
    std::vector<std::u16string> announcements;  // "summary: body"

    int driveItemIndex() const override { return driveIndex; }
    char driveLetter() const override { return letter; }
    void setDriveAutoUpdate(bool on) override { autoUpdate = on; }
    std::u16string volumeLabelText() const override { return volumeLabel; }
    void focusVolumeLabel() override { labelFocused = true; }
    int fileSystemIndex() const override { return fileSystem; }
    bool quickFormatChecked() const override { return quickFormat; }
    bool compressionChecked() const override { return compression; }
    bool capacityCheckChecked() const override { return capacityCheck; }
    void setFormatDiskEnabled(bool enabled) override { formatDiskEnabled = enabled; }
    void setAbortEnabled(bool enabled) override { abortEnabled = enabled; }
    void setNavigationEnabled(bool enabled) override { navigationEnabled = enabled; }
    void setRecommendationsFlashing(bool on) override { recommendationsFlashing = on; }
    void setRecommendationsEnabled(bool enabled) override { recommendationsEnabled = enabled; }
    void setProgressPosition(int percent) override {
        progressPosition = percent;
        percentsShown.push_back(percent);
    }
    void setPercentText(const std::u16string& text) override { percentText = text; }
    void setProgressText(const std::u16string& text, bool failure) override {
        progressText = text;
        progressFailure = failure;
    }
    void setEstimateText(const std::u16string& text) override { estimates.push_back(text); }
    int activePageIndex() const override { return page; }
    void showPage(int index) override {
        page = index;
        pagesShown.push_back(index);
    }
    void setConclusionVisible(bool visible) override { conclusionVisible = visible; }
    void setAbortConclusionVisible(bool visible) override { abortConclusionVisible = visible; }
    void setRunEndNotice(const std::u16string& text, bool failure) override {
        runEndNotice = text;
        runEndFailure = failure;
    }
    void setSafelyRemoveOffered(bool offered) override { safelyRemoveOffered = offered; }
    void startAnimation(WaitingAnimation animation) override { animationRunning[animation] = true; }
    void stopAnimation(WaitingAnimation animation) override { animationRunning[animation] = false; }
    void setAnimationVisible(WaitingAnimation animation, bool visible) override {
        animationVisible[animation] = visible;
    }
    void clearReport() override { report.clear(); }
    void appendReportLine(const std::u16string& line) override { report.push_back(line); }
    std::vector<std::u16string> reportLines() const override { return report; }
    void clearLogMemo() override { logMemo.clear(); }
    void loadLogMemo(const std::u16string& text) override { logMemo = text; }
    int timerInterval() const override { return interval; }
    void setTimerInterval(int milliseconds) override { interval = milliseconds; }
    int languageIndex() const override { return language; }

    bool warningBox(const std::u16string& text) override;
    bool informationBox(const std::u16string& text) override;
    bool questionBox(const std::u16string& text, const std::u16string& caption) override;
    void errorBox(const std::u16string& text) override;
    void beep() override { ++beeps; }
    void processPendingEvents() override;
    void terminateApplication() override { terminated = true; }
    void announceRunEnd(const std::u16string& summary, const std::u16string& body) override {
        announcements.push_back(summary + u": " + body);
    }

    // The report as Latin-1 text, one string per line.
    std::vector<std::string> reportText() const;
};

// Latin-1 to UTF-16 and back, for comparing with plain literals.
std::u16string latin1(std::string_view text);
std::string narrow(std::u16string_view text);

}  // namespace calvora::app::testing
