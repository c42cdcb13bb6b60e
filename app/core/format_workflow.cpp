/*
 * Runs one format from the Format Disk click to the report page. The click checks the drive,
 * rights, label and the user's consent, records the run, then calls the engine's blocking
 * FormatDisk and finishes with endRun. While FormatDisk runs, the engine calls FormatProgress and
 * FormatInfoLine; they update the view, let pending window events run and return m_abortRequested
 * as Cancel, so doAbortClick takes effect at the engine's next event. runFormat stores the outcome
 * in m_failure or m_usableNote, and tellRunEnd shows it. Texts come from named language constants
 * with "%1" and "%2" filled in.
 */
#include "app/format_workflow.h"

#include <exception>
#include <string>

#include "app/shown_english_texts.h"
#include "engine/report_texts.h"
#include "platform/volume_label_rules.h"
#include "settings/english_texts.h"

namespace calvora::app {

namespace {

constexpr std::u16string_view kZeroPercent = u"0%";
// lblprogress's caption before any failure.
constexpr std::u16string_view kNoProgressText = u"  ";

// Texts of our own and of the system's errors, which are ASCII.
std::u16string asciiToUtf16(std::string_view text) {
    std::u16string wide;
    for (char c : text) {
        wide.push_back(static_cast<unsigned char>(c) < 0x80 ? static_cast<char16_t>(c) : u'?');
    }
    return wide;
}

// The engine's refusals, each raised with its report text before the drive's root: shown in
// the user's language through the constant's "%1".
struct EngineRefusal {
    std::string_view reportText;
    std::string_view constantName;
};

// refusalText searches these in order and the first report text found wins; both invalid-drive
// texts lead to the same constant.
constexpr EngineRefusal kEngineRefusals[] = {
    {engine::report::kDriveInUse, "sDriveInUse"},
    {engine::report::kDriveNotFound, "sDriveNotFound"},
    {engine::report::kInvalidDriveCheck, "sInvalidDriveSpecification"},
    {engine::report::kInvalidDriveBlank, "sInvalidDriveSpecification"},
};

// Without leading and trailing blanks and control characters.
std::u16string trimmed(const std::u16string& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    // Everything up to U+0020 counts as blank, so tabs and line breaks go too; a label of only
    // blanks trims to empty and is then refused as missing.
    while (first < last && text[first] <= u' ') {
        ++first;
    }
    while (last > first && text[last - 1] <= u' ') {
        --last;
    }
    return text.substr(first, last - first);
}

char upper(char letter) {
    return (letter >= 'a' && letter <= 'z') ? letter - 'a' + 'A' : letter;
}

// The engine's messages align their values in columns, as report lines do; a label needs no
// columns.
std::u16string singleBlanks(const std::u16string& text) {
    std::u16string single;
    for (char16_t c : text) {
        // A blank is kept only when the last kept character is not a blank, so "a   b" becomes "a
        // b"; one leading blank stays.
        if (c != u' ' || single.empty() || single.back() != u' ') {
            single.push_back(c);
        }
    }
    return single;
}

// The message's "%1" and "%2" replaced by their texts.
std::u16string filledIn(std::u16string text, std::u16string_view first,
                        std::u16string_view second) {
    for (const auto& [mark, value] : {std::pair{std::u16string_view(u"%1"), first},
                                      std::pair{std::u16string_view(u"%2"), second}}) {
        // The search resumes after the inserted value, so a value that itself contains the mark is
        // not filled again and the loop ends.
        for (std::size_t at = text.find(mark); at != std::u16string::npos;
             at = text.find(mark, at + value.size())) {
            text.replace(at, mark.size(), value);
        }
    }
    return text;
}

// A character as the user can read it in a message: itself, or its code when it is a control
// character.
std::u16string readable(char16_t c) {
    if (c >= 0x20 && c != 0x7F) {
        return std::u16string(1, c);
    }
    constexpr char kHex[] = "0123456789ABCDEF";
    std::u16string code = u"U+";
    // Shifts 12, 8, 4 and 0 take one hex digit each, so a tab (0x09) reads as "U+0009" and DEL as
    // "U+007F".
    for (int shift = 12; shift >= 0; shift -= 4) {
        code.push_back(static_cast<char16_t>(kHex[(c >> shift) & 0xF]));
    }
    return code;
}

}  // namespace

FormatWorkflow::FormatWorkflow(WorkflowServices services, FormatterView& view)
    : m_services(services), m_view(view) {
    // The lambdas hold this, so the engine must not fire them after the workflow is gone; the
    // destructor clears them for that reason.
    m_services.engine.onProgressEvent = [this](std::int32_t percent, bool& cancel) {
        FormatProgress(percent, cancel);
    };
    m_services.engine.onInfoEvent = [this](const std::string& info, bool& cancel) {
        FormatInfoLine(info, cancel);
    };
}

FormatWorkflow::~FormatWorkflow() {
    m_services.engine.onProgressEvent = nullptr;
    m_services.engine.onInfoEvent = nullptr;
}

std::u16string FormatWorkflow::message(std::string_view constantName) const {
    // Looks the constant up in the current language and decodes its bytes into UTF-16.
    return m_services.languages.decodeText(m_services.languages.constantText(constantName));
}

void FormatWorkflow::doFrmtDskClick() {
    // No drive listed: after the beep, OK on the warning turns on the drive box's auto update;
    // closing the box another way leaves it off.
    if (m_view.driveItemIndex() < 0) {
        m_view.beep();
        if (m_view.warningBox(message("sUSBdeviceheisnotconnecting"))) {
            m_view.setDriveAutoUpdate(true);
        }
        return;
    }
    // Upper case, so the identity lookups, the profile and the drive root all get the same letter
    // whatever the box gives.
    const char letter = upper(m_view.driveLetter());
    // The medium the user sees now; the question below may stay open while sticks change.
    m_identityAtClick = m_services.drives.identityOf(letter);

    // The previous run's day log, report and log memo go before any check, so even a refused click
    // leaves none of them behind.
    m_services.logs.deleteDayLog();
    m_view.clearReport();
    m_view.clearLogMemo();

    bool administrator = false;
    try {
        // A failed rights query shows its text and ends the click with nothing started.
        administrator = m_services.rights.HasAdministratorRights();
    } catch (const std::exception& error) {
        m_view.errorBox(asciiToUtf16(error.what()));
        return;
    }
    // Only OK on the warning ends the program; closing the box another way goes on without
    // administrator rights.
    if (!administrator &&
        m_view.warningBox(message("sAdministratorrightsneededtousethisprogram"))) {
        m_view.terminateApplication();
        return;
    }

    const std::u16string label = trimmed(m_view.volumeLabelText());
    if (label.empty()) {
        if (m_view.informationBox(message("sMustSpecifyaVolumeLabelToFormataDrive"))) {
            m_view.focusVolumeLabel();
        }
        return;
    }

    // Refused here, before the question, rather than by the format library after it.
    if (const std::optional<std::u16string> refusal = labelRefusal(label)) {
        if (m_view.informationBox(*refusal)) {
            m_view.focusVolumeLabel();
        }
        return;
    }

    if (!m_view.questionBox(message("sAllDatawillbeloston"), message("sInformation_About"))) {
        return;
    }
    // From here to FormatDisk nothing lets the user act, so this is the last moment the
    // medium can have changed.
    if (!sameMediumAsAtClick(letter)) {
        m_view.warningBox(message("sThedevicehaschanged"));
        return;
    }

    // The run is written to the config file before it starts, so it is recorded even when
    // FormatDisk fails or throws.
    recordRun(letter);

    // Reset before FormatDisk, whose events pass m_abortRequested as Cancel; a true left from the
    // last run would stop this one at its first event.
    m_abortRequested = false;
    m_running = true;
    m_view.setFormatDiskEnabled(false);
    m_view.setAbortEnabled(true);
    m_view.setNavigationEnabled(false);
    m_view.setRecommendationsFlashing(false);
    m_view.setRecommendationsEnabled(false);
    m_view.setProgressText(std::u16string(kNoProgressText), false);
    m_view.setRunEndNotice(u"", false);
    m_view.setSafelyRemoveOffered(false);
    m_driveRemoved = false;
    // Cleared here because runFormat only ever sets them, and tellRunEnd shows whichever is not
    // empty.
    m_failure.clear();
    m_usableNote.clear();

    // The trimmed label goes to the engine in the ANSI code page; recordRun stores the box text
    // untrimmed.
    const bool formatted = runFormat(letter, m_services.codePages.utf16ToAnsi(label));
    endRun(letter, formatted);
}

std::optional<std::u16string> FormatWorkflow::labelRefusal(const std::u16string& label) const {
    // The file system name comes from the box's index and fills "%2" of either message.
    const std::u16string_view fileSystem = engine::fileSystemNameOf(m_view.fileSystemIndex());
    const std::optional<platform::VolumeLabelRuleBreak> broken =
        platform::volumeLabelRuleBreak(fileSystem, label);
    if (!broken) {
        return std::nullopt;
    }
    // TooLong fills "%1" with the limit in decimal digits; any other break names the character
    // through readable.
    if (broken->kind == platform::VolumeLabelRuleBreak::Kind::TooLong) {
        return filledIn(message("sThelabelistoolong"), asciiToUtf16(std::to_string(broken->limit)),
                        fileSystem);
    }
    return filledIn(message("sThelabelcannotholdthecharacter"), readable(broken->character),
                    fileSystem);
}

bool FormatWorkflow::sameMediumAsAtClick(char letter) {
    // The optional identities are compared as a whole, so a drive with no identity at the click
    // and none now counts as the same medium.
    return m_services.drives.identityOf(letter) == m_identityAtClick;
}

void FormatWorkflow::recordRun(char letter) {
    platform::Profile& profile = m_services.profile;
    const std::string file = m_services.config.configFile();
    // Called once per key, so LA and DateTime can differ when the clock moves on between the two
    // writes.
    const auto now = [this] {
        return m_services.clock.shortDate() + " " + m_services.clock.longTime();
    };
    profile.writePrivateProfileString("LastApply", "LA", now(), file);
    profile.writePrivateProfileString("USB Format Disk", "Disk", std::string(1, letter), file);
    profile.writePrivateProfileString("USB Format Disk", "DiskName",
                                      m_services.codePages.utf16ToAnsi(m_view.volumeLabelText()),
                                      file);
    profile.writePrivateProfileString("USB Format Disk", "DateTime", now(), file);
}

bool FormatWorkflow::runFormat(char letter, const std::string& label) {
    // The root the engine takes: 'E' gives "E:\".
    const std::string root = std::string(1, letter) + ":\\";
    const std::uint8_t mediaType = letter < 'C' ? 1 : 0;
    const int fileSystem = m_view.fileSystemIndex();
    // Kept for Safely remove, which powers off this drive even after the drive box has changed.
    m_lastLetter = letter;
    // With Quick Format the library's check is a probe of chosen blocks; with a full format,
    // the whole surface.
    const bool checking = m_services.capacityCheck != nullptr && m_view.capacityCheckChecked();
    // With the check a full format goes over the medium three times (the pattern written, read
    // back, then the zeros), as the report's passes do: the speed is of the bytes moved, as
    // there. A quick format shows no estimate.
    const std::int64_t size = m_identityAtClick ? m_identityAtClick->sizeBytes : -1;
    // An injected monotonic clock is used when given; otherwise the member steady clock is.
    m_estimator.emplace(
        m_services.monotonicClock != nullptr ? *m_services.monotonicClock : m_steadyClock,
        size > 0 ? size * (checking ? 3 : 1) : -1);
    // The estimate gives way to what the run ends with.
    const auto endEstimate = [this] {
        // Once reset, the estimator makes showEstimate return early, so no estimate outlives
        // FormatDisk; the label is cleared only when one was shown.
        m_estimator.reset();
        if (m_estimateShown) {
            m_view.setEstimateText(u"");
            m_estimateShown = false;
        }
    };
    bool formatted = false;
    // An error ends the run as a failed format does, its text in place of the failure text:
    // the report stops where it happened.
    try {
        m_view.setProgressPosition(0);
        m_view.setPercentText(std::u16string(kZeroPercent));
        // Set before every FormatDisk, so the previous run's choice never carries over.
        if (m_services.capacityCheck != nullptr) {
            m_services.capacityCheck->setCapacityCheck(checking);
        }
        // Blocks until the engine is done; meanwhile its events run FormatProgress and
        // FormatInfoLine, through which doAbortClick can run inside this call.
        formatted = m_services.engine.FormatDisk(
            root, mediaType, static_cast<std::uint8_t>(fileSystem), label,
            m_view.quickFormatChecked(), 0, m_view.wholeStickChecked());
        endEstimate();
        if (!formatted) {
            m_failure = failureText();
        } else if (fileSystem == 0 && m_view.compressionChecked() && !m_abortRequested) {
            m_services.engine.EnableCompression(root, true);
        }
        m_view.setProgressPosition(0);
        m_view.setPercentText(std::u16string(kZeroPercent));
    } catch (const std::exception& error) {
        endEstimate();
        m_failure = refusalText(error.what());
    } catch (...) {
        endEstimate();
        m_failure = message("sFormatDiskFailed");
    }
    // A failure shows in the failure colour unless an aborted run left a usable file system, in
    // which case tellUsableDrive has already shown its note.
    if (!m_failure.empty() && !tellUsableDrive(letter)) {
        m_view.setProgressText(m_failure, true);
    }
    return formatted;
}

std::u16string FormatWorkflow::refusalText(std::string_view error) const {
    for (const EngineRefusal& refusal : kEngineRefusals) {
        // The text after the matched report text is the drive's root: a report text followed by
        // "E:\" fills "%1" with "E:\".
        if (const std::size_t at = error.find(refusal.reportText); at != std::string_view::npos) {
            const std::string_view root = error.substr(at + refusal.reportText.size());
            return filledIn(message(refusal.constantName),
                            m_services.codePages.ansiToUtf16(std::string(root)), u"");
        }
    }
    // An error that matches no refusal is shown as the engine worded it, with its column blanks
    // collapsed.
    return singleBlanks(m_services.codePages.ansiToUtf16(std::string(error)));
}

std::u16string FormatWorkflow::failureText() const {
    std::u16string text = message("sFormatDiskFailed");
    const std::string& reason = m_services.engine.LastMessage;
    // Without a reason from the library only sFormatDiskFailed shows; outside English, a reason no
    // constant names reads as sReasonseethereport.
    if (!reason.empty()) {
        text +=
            u" " + inUserLanguage(reason, formatFailureReasons(), "sReasonseethereport",
                                  [this](std::string_view ansi) {
                                      return m_services.codePages.ansiToUtf16(std::string(ansi));
                                  });
    }
    return text;
}

bool FormatWorkflow::tellUsableDrive(char letter) {
    // Only an aborted run, with a volumes service, can count as usable; a failure without an abort
    // keeps its failure text.
    if (!m_abortRequested || m_services.volumes == nullptr) {
        return false;
    }
    const std::u16string root = {static_cast<char16_t>(letter), u':', u'\\'};
    const std::optional<platform::VolumeInformation> volume =
        m_services.volumes->volumeInformation(root);
    // A volume that cannot be read, or has no file system name, leaves the failure as it is.
    if (!volume || volume->fileSystemName.empty()) {
        return false;
    }
    // Dropping the failure makes tellRunEnd report the usable note, in the normal colour, instead.
    m_failure.clear();
    m_usableNote = filledIn(message("sThedriveholdsausablefilesystem"), root.substr(0, 2),
                            volume->fileSystemName);
    m_view.setProgressText(m_usableNote, false);
    return true;
}

void FormatWorkflow::showEstimate(std::int32_t percent) {
    // A quick format is over in a moment.
    if (!m_estimator || m_services.engine.quickFormatGranted()) {
        return;
    }
    // When the estimator gives none, the text shown last stays.
    const std::optional<engine::ProgressEstimate> estimate = m_estimator->update(percent);
    if (!estimate) {
        return;
    }
    const std::u16string speed =
        asciiToUtf16(engine::megabytesPerSecondText(estimate->bytesPerSecond));
    const std::int64_t minutes = engine::minutesLeft(estimate->secondsLeft);
    // Zero minutes picks the less-than-a-minute wording with only the speed; otherwise "%2" takes
    // the minutes.
    m_view.setEstimateText(minutes == 0 ? filledIn(message("sSpeedlessthanaminuteleft"), speed, u"")
                                        : filledIn(message("sSpeedaboutminutesleft"), speed,
                                                   asciiToUtf16(std::to_string(minutes))));
    m_estimateShown = true;
}

void FormatWorkflow::tellRunEnd(char letter, bool formatted) {
    const std::u16string drive = {static_cast<char16_t>(letter), u':'};
    // By what the drive holds: a format that ended before an abort reached it is done.
    const char* outcome = formatted          ? "sTheformatofdriveisdone"
                          : m_abortRequested ? "sTheformatofdrivewasaborted"
                                             : "sTheformatofdrivehasfailed";
    const std::u16string summary = filledIn(message(outcome), drive, u"");
    // The failure comes first, then the usable note; the failure colour is used only for a
    // failure, and the two parts are joined by CR LF.
    const std::u16string& detail = m_failure.empty() ? m_usableNote : m_failure;
    m_view.setRunEndNotice(detail.empty() ? summary : summary + u"\r\n" + detail,
                           !m_failure.empty());
    // Safely remove is offered only for a drive the run left formatted.
    m_view.setSafelyRemoveOffered(formatted);
    m_view.announceRunEnd(message("SDlgTitle_About"), summary);
}

void FormatWorkflow::btnSafelyRemoveClick() {
    // Before any run m_lastLetter is 0, so the drive box's current letter is used.
    const char letter = m_lastLetter != 0 ? m_lastLetter : upper(m_view.driveLetter());
    const std::u16string drive = {static_cast<char16_t>(letter), u':'};
    // Without a power-off service, the fixed English reason still goes through inUserLanguage, so
    // outside English it reads as sPoweroffsystemrefused unless a constant names it.
    const platform::PowerOffResult result =
        m_services.powerOff != nullptr
            ? m_services.powerOff->powerOff(letter)
            : platform::PowerOffResult{false, "this system cannot power drives off"};
    // Stays true once a power-off has succeeded, even when a later click fails, until
    // doFrmtDskClick resets it.
    m_driveRemoved = m_driveRemoved || result.done;
    m_view.informationBox(result.done
                              ? filledIn(message("sThedrivecanberemovednow"), drive, u"")
                              : filledIn(message("sThedrivecannotbepoweredoff"), drive,
                                         inUserLanguage(result.reason, powerOffReasons(),
                                                        "sPoweroffsystemrefused", asciiToUtf16)));
}

std::u16string FormatWorkflow::inUserLanguage(const std::string& english,
                                              std::span<const std::string_view> names,
                                              std::string_view unknown,
                                              const PlainText& plain) const {
    // What fills a mark may be a text of the list itself ("no file system that can be read").
    const auto data = [&](std::string_view text) {
        // A fill value the constants know is translated too; any other keeps its plain decoding.
        return settings::translatedText(m_services.languages, text, names, plain)
            .value_or(plain(text));
    };
    if (std::optional<std::u16string> translated =
            settings::translatedText(m_services.languages, english, names, data)) {
        return *translated;
    }
    // A text no language file knows is not shown in English to a user of another language.
    return m_services.languages.currentLanguageId() == settings::kLangEnglishUs ? plain(english)
                                                                                : message(unknown);
}

void FormatWorkflow::endRun(char letter, bool formatted) {
    // An aborted run ends on the Aborting page, any other on Finish; both animations start here,
    // and Timer1Timer stops them.
    m_view.showPage(m_abortRequested ? kPageAborting : kPageFinish);
    m_view.setFormatDiskEnabled(true);
    m_view.setAbortEnabled(false);
    for (WaitingAnimation animation : {WaitingAnimation::Finish, WaitingAnimation::Aborting}) {
        m_view.startAnimation(animation);
        m_view.setAnimationVisible(animation, true);
    }
    m_running = false;
    tellRunEnd(letter, formatted);
    // A day log that cannot be saved is reported and left untranslated, because TranslateReport
    // works on the saved file.
    if (!m_services.logs.saveDayLog(m_view.reportLines())) {
        m_view.errorBox(filledIn(message("sCannotcreatefile"),
                                 m_services.codePages.ansiToUtf16(m_services.logs.dayLogPath()),
                                 u""));
        return;
    }
    // Each of the library's report lines is looked up among reportLineTexts; the built-in English
    // (index 0) and no selection leave the file as saved.
    m_services.logs.TranslateReport(m_view.languageIndex(), [this](std::string_view line) {
        return settings::translatedBytes(m_services.languages, line, reportLineTexts());
    });
}

void FormatWorkflow::doAbortClick() {
    // Only sets the flag: the engine stops at its next event, when FormatProgress or
    // FormatInfoLine returns it as Cancel.
    if (m_view.questionBox(message("sAreyousureyouwanttoabort"), message("sInformation_About"))) {
        m_abortRequested = true;
        m_view.setAbortConclusionVisible(false);
    }
}

void FormatWorkflow::btnConclusionClick() {
    m_view.setProgressPosition(0);
    m_view.setPercentText(std::u16string(kZeroPercent));
    m_view.showPage(kPageFormatInfo);
    m_view.clearLogMemo();
    // A day log that cannot be read gives an error box and leaves the memo empty.
    if (const std::optional<std::string> text = m_services.logs.readDayLog()) {
        m_view.loadLogMemo(m_services.codePages.ansiToUtf16(*text));
    } else {
        m_view.errorBox(filledIn(message("sCannotopenfile"),
                                 m_services.codePages.ansiToUtf16(m_services.logs.dayLogPath()),
                                 u""));
    }
    // Also without a report: a locked navigation would leave only the close box.
    m_view.setNavigationEnabled(true);
}

void FormatWorkflow::Timer1Timer() {
    const int language = m_view.languageIndex();
    // Language 1 gets 30 seconds and language 0 gets 10; any other index keeps its interval.
    if (language == 1) {
        m_view.setTimerInterval(kTimerIntervalFirstLanguage);
    } else if (language == 0) {
        m_view.setTimerInterval(kTimerIntervalEnglish);
    }
    // Each conclusion button appears only while its own page shows, but both animations are
    // stopped and hidden on every tick.
    if (m_view.activePageIndex() == kPageAborting) {
        m_view.setAbortConclusionVisible(true);
    }
    m_view.stopAnimation(WaitingAnimation::Aborting);
    m_view.setAnimationVisible(WaitingAnimation::Aborting, false);
    if (m_view.activePageIndex() == kPageFinish) {
        m_view.setConclusionVisible(true);
    }
    m_view.stopAnimation(WaitingAnimation::Finish);
    m_view.setAnimationVisible(WaitingAnimation::Finish, false);
}

void FormatWorkflow::FormatProgress(std::int32_t Percent, bool& Cancel) {
    m_view.setPercentText(asciiToUtf16(std::to_string(Percent) + "%"));
    m_view.setProgressPosition(Percent);
    showEstimate(Percent);
    // Pending events run before Cancel is read, so an abort confirmed during this call reaches the
    // engine at once.
    m_view.processPendingEvents();
    Cancel = m_abortRequested;
}

void FormatWorkflow::FormatInfoLine(const std::string& Info, bool& Cancel) {
    // As in FormatProgress, events run first, so an abort answered meanwhile is returned as
    // Cancel; the line is appended either way.
    m_view.processPendingEvents();
    Cancel = m_abortRequested;
    m_view.appendReportLine(m_services.codePages.ansiToUtf16(Info));
}

}  // namespace calvora::app
