#pragma once

#include <string>
#include <vector>

namespace calvora::app {

// Page indexes of the main window's PageControl that the workflow shows.
inline constexpr int kPageHome = 0;
inline constexpr int kPageFormatter = 1;
inline constexpr int kPageFormatInfo = 2;
inline constexpr int kPageAborting = 3;
inline constexpr int kPageFinish = 4;

// The two waiting animations.
enum class WaitingAnimation {
    Finish,    // RxGIFAnimator1, on the Finish page
    Aborting,  // RxGIFAnimator2, on the Aborting page
};

// What the format workflow needs of the main window: the Formatter page's controls, the pages,
// the report buffer (frmInfo's memo) and a few window services. The Qt window implements it;
// tests use a recording fake. Texts are Unicode; the workflow converts at its edges.
class FormatterView {
public:
    virtual ~FormatterView() = default;

    // DriveBox: the selection index (below 0 when no drive is listed) and the selected letter.
    virtual int driveItemIndex() const = 0;
    virtual char driveLetter() const = 0;
    virtual void setDriveAutoUpdate(bool on) = 0;

    virtual std::u16string volumeLabelText() const = 0;
    virtual void focusVolumeLabel() = 0;
    // The FileSystem box's item index; -1 when none is chosen.
    virtual int fileSystemIndex() const = 0;
    virtual bool quickFormatChecked() const = 0;    // OptQuickFmt
    virtual bool compressionChecked() const = 0;    // optEnableCompression
    virtual bool capacityCheckChecked() const = 0;  // optCheckCapacity
    // optWholeStick, shown only for a stick with an odd layout: the whole stick becomes one
    // partition.
    virtual bool wholeStickChecked() const { return false; }
    virtual void setFormatDiskEnabled(bool enabled) = 0;   // doFrmtDsk
    virtual void setAbortEnabled(bool enabled) = 0;        // doAbort
    virtual void setNavigationEnabled(bool enabled) = 0;   // panLeft
    virtual void setRecommendationsFlashing(bool on) = 0;  // lblrecflshng.Flashing
    virtual void setRecommendationsEnabled(bool enabled) = 0;
    virtual void setProgressPosition(int percent) = 0;            // PBar
    virtual void setPercentText(const std::u16string& text) = 0;  // lblpercent
    // lblprogress; failure: in the failure colour (red), otherwise as other texts.
    virtual void setProgressText(const std::u16string& text, bool failure) = 0;
    // A full format's speed and time left, in the progress label too (its failure text comes
    // only after the run); empty when there is none to show.
    virtual void setEstimateText(const std::u16string& text) = 0;

    virtual int activePageIndex() const = 0;
    virtual void showPage(int index) = 0;
    virtual void setConclusionVisible(bool visible) = 0;       // btnConclusion (Finish page)
    virtual void setAbortConclusionVisible(bool visible) = 0;  // btnAbortConclusion
    // What became of the drive, on the Finish and the Aborting page in place of their waiting
    // notice; failure: in the failure colour. Empty: the waiting notice again.
    virtual void setRunEndNotice(const std::u16string& text, bool failure) = 0;
    // "Safely remove" on the Finish page, offered only when the run left the drive formatted.
    virtual void setSafelyRemoveOffered(bool offered) = 0;
    virtual void startAnimation(WaitingAnimation animation) = 0;
    virtual void stopAnimation(WaitingAnimation animation) = 0;
    virtual void setAnimationVisible(WaitingAnimation animation, bool visible) = 0;

    // The report buffer: frmInfo's never-shown memo.
    virtual void clearReport() = 0;
    virtual void appendReportLine(const std::u16string& line) = 0;
    virtual std::vector<std::u16string> reportLines() const = 0;
    // The FormatInfo page's Log memo.
    virtual void clearLogMemo() = 0;
    virtual void loadLogMemo(const std::u16string& text) = 0;

    virtual int timerInterval() const = 0;  // Timer1, milliseconds
    virtual void setTimerInterval(int milliseconds) = 0;
    // cbLanguage's selection index; -1 when none.
    virtual int languageIndex() const = 0;

    // Modal boxes. The warning and information boxes have one OK button: true when answered
    // with OK, false when closed otherwise. The question box has Yes and No: true for Yes.
    virtual bool warningBox(const std::u16string& text) = 0;
    virtual bool informationBox(const std::u16string& text) = 0;
    virtual bool questionBox(const std::u16string& text, const std::u16string& caption) = 0;
    // The framework's standard error box.
    virtual void errorBox(const std::u16string& text) = 0;
    virtual void beep() = 0;  // MessageBeep(0)
    // Lets pending window events run (Application.ProcessMessages).
    virtual void processPendingEvents() = 0;
    // Ends the application: the message loop ends after the current handler.
    virtual void terminateApplication() = 0;
    // A run has ended: the window tells the desktop when the user is looking elsewhere.
    virtual void announceRunEnd(const std::u16string& summary, const std::u16string& body) = 0;
};

}  // namespace calvora::app
