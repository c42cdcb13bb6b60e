/*
 * Builds the texts shown for a drive letter: the entry text, the spoken description, a decimal
 * size and a case mapping. composeDriveText and describeDrive both form the root "X:\" from the
 * letter and ask Volumes for its type, label and size. English type names pass through the
 * optional translation. For the size, the drive number counts A as 1, and only the letters A to Z
 * get a number.
 */
#include "drives/drive_text.h"

#include <cmath>
#include <iterator>

#include "platform/drive_type_names.h"

namespace calvora::drives {
namespace {

// Each upper-case letter here lies exactly 0x20 below its lower-case form. 0xD7 is excluded
// because it is a sign and not a letter.
bool isUpperLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
}

// 0xF7 is excluded because it is a sign. The range stops at 0xFE, so 0xFF is never changed.
bool isLowerLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7);
}

// The type name of the drive at root in the window's language.
std::u16string typeName(const std::string& root, platform::Volumes& volumes,
                        const DriveListTranslation& translate) {
    const std::u16string english = platform::driveTypeName(volumes.driveType(root));
    // Each UTF-16 unit of the English name is narrowed to one char before it is handed to the
    // translation.
    return translate ? translate(std::string(english.begin(), english.end())) : english;
}

}  // namespace

std::u16string applyTextCase(std::u16string text, TTextCase textCase) {
    // Case is changed one UTF-16 unit at a time. Units outside both ranges, and any other
    // TTextCase value, leave the text unchanged.
    for (char16_t& c : text) {
        if (textCase == tcLowerCase && isUpperLetter(c)) {
            c = static_cast<char16_t>(c + 0x20);
        } else if (textCase == tcUpperCase && isLowerLetter(c)) {
            c = static_cast<char16_t>(c - 0x20);
        }
    }
    return text;
}

std::u16string composeDriveText(char letter, const DriveTextOptions& options,
                                platform::Volumes& volumes, platform::DriveShell& shell,
                                const DriveListTranslation& translate) {
    const std::string root{letter, ':', '\\'};
    if (options.DisplaySysName) {
        std::u16string name = shell.displayName(root);
        // The shell names a drive without a label by our own English type name; a system
        // that names it itself (Windows) speaks its own language.
        const std::u16string english = platform::driveTypeName(volumes.driveType(root));
        const std::u16string suffix = {u' ', u'(', static_cast<char16_t>(letter), u':', u')'};
        // Only a name exactly equal to the English type name plus " (E:)" is rewritten. A labelled
        // name such as "DATA (E:)" is kept.
        if (translate && name == english + suffix) {
            name = typeName(root, volumes, translate) + suffix;
        }
        // Sticks alike in name are told apart by their size.
        const int driveNumber = letter >= 'A' && letter <= 'Z' ? letter - 'A' + 1 : 0;
        if (volumes.driveType(root) == platform::DriveTypeCode::Removable && driveNumber > 0) {
            // When the total is unknown or zero (0 or less), no size is added.
            if (const std::int64_t total = volumes.totalBytes(driveNumber); total > 0) {
                name += u' ' + sizeText(total);
            }
        }
        // The shell's name is returned as it is; TextCase applies only to the letter-and-label
        // form.
        return name;
    }
    std::u16string text{static_cast<char16_t>(letter), u':', u' '};
    if (options.DisplayLabel && volumes.driveType(root) != platform::DriveTypeCode::Removable) {
        std::u16string label;
        const std::u16string wideRoot{static_cast<char16_t>(letter), u':', u'\\'};
        if (auto information = volumes.volumeInformation(wideRoot)) {
            label = information->volumeName;
        }
        // The brackets are added even when no label was read, giving "E: []".
        if (options.DisplayBrackets) {
            text += u'[';
        }
        text += label;
        if (options.DisplayBrackets) {
            text += u']';
        }
    }
    return applyTextCase(std::move(text), options.TextCase);
}

std::u16string sizeText(std::int64_t bytes) {
    static constexpr const char16_t* kUnits[] = {u"B", u"kB", u"MB", u"GB", u"TB", u"PB"};
    // Negative counts are shown as 0 B.
    double value = static_cast<double>(bytes < 0 ? 0 : bytes);
    std::size_t unit = 0;
    // The 999.5 threshold stops values that would round to 1000. For example, 999,600 bytes
    // becomes 999.6 kB and then 0.9996 MB, which prints "1.0 MB" rather than "1000 kB". The loop
    // stops at PB.
    while (value >= 999.5 && unit + 1 < std::size(kUnits)) {
        value /= 1000.0;
        ++unit;
    }
    // One decimal below ten, where it still tells sticks apart; whole numbers above.
    const long tenths = std::lround(value * 10.0);
    // tenths below 100 means a value under 9.95. For example, 7.8e9 bytes gives 78 tenths and
    // prints "7.8 GB"; 9.96 GB gives 100 tenths and prints "10 GB". Plain bytes are never given a
    // decimal.
    std::string number = unit > 0 && tenths < 100
                             ? std::to_string(tenths / 10) + "." + std::to_string(tenths % 10)
                             : std::to_string(std::lround(value));
    return std::u16string(number.begin(), number.end()) + u' ' + kUnits[unit];
}

std::u16string describeDrive(char letter, platform::Volumes& volumes,
                             const DriveListTranslation& translate) {
    const std::string root{letter, ':', '\\'};
    std::u16string text = typeName(root, volumes, translate);
    text += u" (";
    text += static_cast<char16_t>(letter);
    text += u":)";
    const std::u16string wideRoot{static_cast<char16_t>(letter), u':', u'\\'};
    if (auto information = volumes.volumeInformation(wideRoot);
        information && !information->volumeName.empty()) {
        text += u", " + information->volumeName;
    }
    const int driveNumber = letter >= 'A' && letter <= 'Z' ? letter - 'A' + 1 : 0;
    // A letter without a drive number gets -1 and no size. Unlike composeDriveText, a total of 0
    // is still spoken, as "0 B".
    if (const std::int64_t total = driveNumber > 0 ? volumes.totalBytes(driveNumber) : -1;
        total >= 0) {
        text += u", " + sizeText(total);
    }
    return text;
}

}  // namespace calvora::drives
