#pragma once

#include <QRegularExpression>
#include <QString>
#include <string>
#include <vector>

#include "settings/language_manager.h"

namespace calvora::window::testing {

// What a window or a saved report in a language may show: the language file's texts, each
// mark ("%1" to "%9") standing for text that is itself one of them or data, several of them
// side by side, and data (numbers, sizes, paths, a drive with its device, quoted labels,
// names).
class LanguageFileTexts {
public:
    // Learns every value of the file (its bytes), decoded as languages does for the current
    // language.
    void learnFile(const std::string& file, const settings::LanguageManager& languages);
    // Learns a text that may stand anywhere in a line, data on either side (a rewrite of the
    // report).
    void learnPart(const QString& text);

    // Whether a line is the file's or data.
    bool known(const QString& line, int depth = 0) const;

private:
    void learnLine(const QString& line);

    std::vector<QRegularExpression> m_lines;
};

}  // namespace calvora::window::testing
