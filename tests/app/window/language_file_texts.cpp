/*
 * Turns the texts of a language file into anchored regular expressions and decides whether a shown
 * line is one of them or plain data. learnFile parses the file, decodes each constant and each
 * window value as the language manager does for the current language, and hands every line of it
 * to learnLine. learnPart adds a pattern that allows any text on either side. known first tries
 * fixed data shapes, then every pattern, whose captures must be known in turn, and last two known
 * halves split at a blank.
 */
#include "language_file_texts.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "settings/lng_file.h"

namespace calvora::window::testing {

void LanguageFileTexts::learnFile(const std::string& file,
                                  const settings::LanguageManager& languages) {
    const settings::LngParseResult parsed = settings::parseLanguageFile(file);
    // A file that does not parse fails the test here, and the early return leaves nothing learned.
    ASSERT_FALSE(parsed.error);
    const auto learn = [&](const std::string& value) {
        const QString text = QString::fromStdU16String(languages.decodeText(value));
        // Values split at LF or CRLF, so each line becomes its own whole-line pattern.
        for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r?\n")))) {
            learnLine(line);
        }
    };
    for (const auto& [name, value] : parsed.file.constants) {
        learn(value);
    }
    for (const auto& [window, entries] : parsed.file.windows) {
        for (const auto& [number, value] : entries) {
            learn(value);
        }
    }
}

void LanguageFileTexts::learnLine(const QString& line) {
    QString pattern = QRegularExpression::escape(line.trimmed());
    // A mark (escaped or not, as escape() treats "%") stands for any text, checked when it
    // matches.
    pattern.replace(QRegularExpression(QStringLiteral("\\\\?%[1-9]")), QStringLiteral("(.*)"));
    // Anchored at both ends, so "Drive %1 ready" matches "Drive E: ready" and captures "E:", but
    // not a longer line around it.
    m_lines.push_back(QRegularExpression(QStringLiteral("^") + pattern + "$"));
}

void LanguageFileTexts::learnPart(const QString& text) {
    // The text on either side is captured, so known still checks that both sides are themselves
    // known or data.
    m_lines.push_back(QRegularExpression(QStringLiteral("^(.*)") +
                                         QRegularExpression::escape(text.trimmed()) +
                                         QStringLiteral("(.*)$")));
}

bool LanguageFileTexts::known(const QString& line, int depth) const {
    // A line with no run of three letters counts as data, e.g. "67 MB" or "E:".
    static const QRegularExpression noWords(
        QStringLiteral("^[^A-Za-z]*([A-Za-z]{1,2}[^A-Za-z]+)*[A-Za-z]{0,2}[^A-Za-z]*$"));
    static const QRegularExpression path(QStringLiteral("^(/\\S*|[A-Z]:\\\\ \\(/\\S*\\))$"));
    static const QRegularExpression quoted(QStringLiteral("\"[^\"]*\""));
    static const QRegularExpression units(QStringLiteral("\\b[KMGT]iB\\b"));
    static const QStringList names = {
        "Calvora", "DORVANTE", "NTFS",     "FAT",  "FAT32", "exFAT",  "PayPal", "Facebook",
        "MySpace", "Twitter",  "LinkedIn", "DEMO", "DATA",  "UBUNTU", "MBR",    "GPT"};
    const QString trimmed = line.trimmed();
    // Quoted labels and binary units are dropped before the word check and the name lookup.
    const QString unquoted = QString(trimmed).remove(quoted).remove(units).trimmed();
    if (trimmed.isEmpty() || noWords.match(unquoted).hasMatch() || path.match(trimmed).hasMatch() ||
        names.contains(unquoted)) {
        return true;
    }
    // Beyond depth 2 only the data checks above apply, which bounds the recursion.
    if (depth > 2) {
        return false;
    }
    for (const QRegularExpression& pattern : m_lines) {
        const QRegularExpressionMatch match = pattern.match(trimmed);
        bool filledFromTheFile = match.hasMatch();
        // Every capture must be known one level deeper; a pattern without captures matches on
        // hasMatch alone.
        for (int i = 1; filledFromTheFile && i <= match.lastCapturedIndex(); ++i) {
            filledFromTheFile = known(match.captured(i), depth + 1);
        }
        if (filledFromTheFile) {
            return true;
        }
    }
    // Two texts side by side ("Format Disk Failed ..." and the reason).
    for (qsizetype blank = trimmed.indexOf(QLatin1Char(' ')); blank > 0;
         blank = trimmed.indexOf(QLatin1Char(' '), blank + 1)) {
        // Each blank from the left is tried as the split, and both halves must be known.
        if (known(trimmed.left(blank), depth + 1) && known(trimmed.mid(blank + 1), depth + 1)) {
            return true;
        }
    }
    return false;
}

}  // namespace calvora::window::testing
