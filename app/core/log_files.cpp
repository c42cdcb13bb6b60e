/*
 * Keeps the program's log files: writes the program log header, saves, reads and deletes the day
 * log, clears the log folder, translates a saved day log and copies both logs onto a drive. All
 * file access goes through the Services handed to the constructor. The day log path is built anew
 * on each call from the log folder and the clock's short date, so a date change between calls
 * addresses a different file. TranslateReport rewrites the saved day log in place: first line by
 * line through the caller's translation, then with the Hungarian pairs in their listed order.
 */
#include "app/log_files.h"

#include "app/report_translation.h"
#include "controls/dorvfilecopy.h"
#include "controls/dorvreplacer.h"

namespace calvora::app {

namespace {

// Upper bound passed to every readFile of the day log.
constexpr std::size_t kMaxDayLogBytes = 64 * 1024 * 1024;
// Written after each line and searched for when translating, so the logs use CR LF on every
// platform.
constexpr std::string_view kLineEnd = "\r\n";

// Drops one trailing '/' or '\\' so the folder can be removed and recreated by its bare name; a
// one-character path such as "/" is kept. Example: "C:\Logs\" becomes "C:\Logs".
std::string withoutTrailingDelimiter(std::string folder) {
    if (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) {
        folder.pop_back();
    }
    return folder;
}

// The Hungarian text put in before whatever follows each occurrence of the English text.
bool insertEverywhere(platform::LocalFiles& files, const std::string& path,
                      const ReportPair& pair) {
    std::optional<std::string> content = files.readFile(path, kMaxDayLogBytes);
    if (!content) {
        return false;
    }
    // Each occurrence of oldText is dropped and newText written in its place, with the following
    // text shifted along rather than overwritten. The search resumes after the matched English
    // text, so inserted Hungarian is never searched again.
    std::string rewritten;
    std::size_t from = 0;
    for (std::size_t at = content->find(pair.oldText); at != std::string::npos;
         at = content->find(pair.oldText, from)) {
        rewritten.append(*content, from, at - from);
        rewritten.append(pair.newText);
        from = at + pair.oldText.size();
    }
    // from stays 0 only when no occurrence was found, so an untouched file is not written back.
    if (from == 0) {
        return true;  // nothing to rewrite; the file stays as it is
    }
    rewritten.append(*content, from);
    return files.writeFile(path, rewritten);
}

// Every line of the file that translate knows, rewritten; the line ends stay.
bool translateLines(platform::LocalFiles& files, const std::string& path,
                    const LogFiles::ReportLineTranslation& translate) {
    std::optional<std::string> content = files.readFile(path, kMaxDayLogBytes);
    if (!content) {
        return false;
    }
    std::string rewritten;
    bool changed = false;
    // Splits on CR LF; a last line without one ends at the file's end. Example: "A\r\nB" gives "A"
    // then "B"; after "B", from is size + 2 and the loop stops. A file ending in CR LF yields no
    // extra empty line.
    for (std::size_t from = 0; from < content->size();) {
        std::size_t end = content->find(kLineEnd, from);
        end = end == std::string::npos ? content->size() : end;
        const std::string_view line(content->data() + from, end - from);
        // Empty lines are never passed to translate and stay empty.
        const std::optional<std::string> translated = line.empty() ? std::nullopt : translate(line);
        changed = changed || translated.has_value();
        rewritten += translated.value_or(std::string(line));
        // Copies the line end actually present: two bytes normally, none after a final
        // unterminated line.
        rewritten.append(*content, end, std::min(kLineEnd.size(), content->size() - end));
        from = end + kLineEnd.size();
    }
    // The file is written back only when at least one line was translated; an unchanged file
    // counts as success.
    return !changed || files.writeFile(path, rewritten);
}

}  // namespace

LogFiles::LogFiles(Services services) : m_services(services) {}

// The header lines, each followed by CR LF, replace whatever the program log held.
bool LogFiles::writeProgramLogHeader(std::string_view fileVersionText) {
    std::string text;
    for (const std::string& line : programLogHeader(fileVersionText)) {
        text += line;
        text += kLineEnd;
    }
    return m_services.files.writeFile(m_services.location.programLogPath(), text);
}

// Deletes every plain file in the log folder, then removes and recreates the folder itself. Entry
// names are appended straight to the folder string, so it is used with its trailing delimiter here
// and without it for the folder calls.
void LogFiles::ClearLogFolder() {
    const std::string folder = m_services.location.logFolder();
    const auto entries = m_services.files.listFolder(folder);
    if (!entries) {
        return;  // no folder, nothing to clear
    }
    for (const platform::FolderEntry& entry : *entries) {
        if (!entry.isFolder) {
            m_services.files.deleteFile(folder + entry.name);
        }
    }
    // A folder with a subfolder left in it is not removed; making it anew then fails, harmlessly.
    const std::string bare = withoutTrailingDelimiter(folder);
    m_services.files.removeFolder(bare);
    m_services.files.createFolder(bare);
}

std::string LogFiles::dayLogPath() {
    return m_services.location.logFolder() + dayLogName(m_services.clock.shortDate());
}

bool LogFiles::deleteDayLog() {
    return m_services.files.deleteFile(dayLogPath());
}

bool LogFiles::saveDayLog(const std::vector<std::u16string>& lines) {
    const std::string path = dayLogPath();
    const std::string folder = m_services.location.logFolder();
    if (!m_services.files.folderExists(folder)) {
        // Every missing level, as the program folder's parent may be all there is.
        const char delimiter = folder.back();
        for (std::size_t at = folder.find(delimiter, 1); at != std::string::npos;
             at = folder.find(delimiter, at + 1)) {
            m_services.files.createFolder(folder.substr(0, at));
        }
    }
    std::string text;
    for (const std::u16string& line : lines) {
        // Each UTF-16 line goes through the ANSI code page and gets CR LF, the last line included.
        text += m_services.codePages.utf16ToAnsi(line);
        text += kLineEnd;
    }
    return m_services.files.writeFile(path, text);
}

std::optional<std::string> LogFiles::readDayLog() {
    return m_services.files.readFile(dayLogPath(), kMaxDayLogBytes);
}

// Index 0 and below, -1 for no selection among them, leave the file untouched. Each step's result
// is ignored, so one failed rewrite does not stop the later ones.
void LogFiles::TranslateReport(int languageIndex, const ReportLineTranslation& translateLine) {
    if (languageIndex <= 0) {
        return;
    }
    const std::string path = dayLogPath();
    // Before the pairs: a pair's English text inside one of these lines would leave the line
    // matching nothing.
    if (translateLine) {
        translateLines(m_services.files, path, translateLine);
    }
    // One replacer serves every non-inserting pair: its file is set once and only the texts change
    // per pair.
    controls::Tdorvreplacer replacer(m_services.byteFiles);
    replacer.FilePath = path;
    for (const ReportPair& pair : hungarianReportPairs()) {
        // An inserting pair bypasses the replacer and rewrites the file through LocalFiles.
        if (pair.inserts) {
            insertEverywhere(m_services.files, path, pair);
            continue;
        }
        replacer.OldString = pair.oldText;
        replacer.NewString = pair.newText;
        replacer.Replace();
    }
}

// An empty root does nothing. The day log's folder is hidden only when createFolder reports making
// it, and the day log is copied either way without confirmations or error UI. The program log is
// copied only when createFolder succeeds for its folder.
void LogFiles::CopyLogsToDrive(const std::string& driveRoot) {
    if (driveRoot.empty()) {
        return;
    }
    using controls::TFileFlagElement;
    const std::string logFolder = driveRoot + std::string(kDriveLogFolder);
    if (m_services.files.createFolder(logFolder)) {
        m_services.files.setHidden(logFolder);
    }
    controls::Tdorvfilecopy filecopy(m_services.fileOperations);
    filecopy.FileFunction = controls::TFileFunction::ffCopy;
    filecopy.Flag = {TFileFlagElement::fofSilent, TFileFlagElement::fofNoConfirmation,
                     TFileFlagElement::fofNoConfirmMkdir, TFileFlagElement::fofNoErrorUi};
    filecopy.FromFile = dayLogPath();
    filecopy.ToFile = logFolder;
    filecopy.Execute();

    const std::string programLogFolder = driveRoot + std::string(kDriveProgramLogFolder);
    if (m_services.files.createFolder(programLogFolder)) {
        controls::Tdorvfilecopy filecopy2(m_services.fileOperations);
        filecopy2.FileFunction = controls::TFileFunction::ffCopy;
        filecopy2.Flag = {TFileFlagElement::fofSilent, TFileFlagElement::fofNoConfirmation};
        filecopy2.FromFile = m_services.location.programLogPath();
        filecopy2.ToFile = programLogFolder;
        filecopy2.Execute();
    }
}

// releaseRootFolders runs on every path, whether or not a copy was made.
void LogFiles::CopyLogsToDrive(platform::DriveRootFolders& roots, char driveLetter) {
    const std::optional<std::string> root = roots.rootFolder(driveLetter);
    // A drive the user cannot write to is not written to on the user's behalf.
    if (root && m_services.files.folderWritable(*root)) {
        CopyLogsToDrive(*root);
    }
    roots.releaseRootFolders();
}

}  // namespace calvora::app
