#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "drives/drive_types.h"
#include "platform/drive_shell.h"
#include "platform/volumes.h"

namespace calvora::drives {

struct DriveTextOptions {
    bool DisplaySysName = true;
    bool DisplayLabel = true;
    bool DisplayBrackets = true;
    TTextCase TextCase = tcLowerCase;
};

// The window's language for what the drive list says in English: type names ("USB Drive") and
// layout marks ("3 partitions"). Without one the list is English.
using DriveListTranslation = std::function<std::u16string(std::string_view english)>;

// The text drawn for the entry of a letter: the shell's display name, or the letter, ": " and
// (for drives that are not removable) the volume label, in the chosen case. Removable drives
// never have their label read: a card reader without a card would be asked for its medium.
// A display name made of our own type name ("USB Drive (E:)") gets it translated. A removable
// drive's name is followed by its size when it is known: "DATA (E:) 16 GB".
std::u16string composeDriveText(char letter, const DriveTextOptions& options,
                                platform::Volumes& volumes, platform::DriveShell& shell,
                                const DriveListTranslation& translate = {});

// What a screen reader says for the entry of a letter: the type of drive, the letter, the
// volume label when there is one and the size when it can be read, e.g.
// "USB Drive (E:), SANDISK, 16 GB". Asked only when something reads it out, like a drawn text.
std::u16string describeDrive(char letter, platform::Volumes& volumes,
                             const DriveListTranslation& translate = {});

// A size in bytes as the file managers give it, in powers of 1000: "16 GB", "7.8 GB", "512 B".
std::u16string sizeText(std::int64_t bytes);

// Lower or upper case for ASCII and the Latin-1 letters, as the ANSI code pages map them.
std::u16string applyTextCase(std::u16string text, TTextCase textCase);

}  // namespace calvora::drives

namespace calvora::drives {

struct EntryRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const EntryRect&) const = default;
};

// Where an entry's icon and text go inside its rectangle.
struct EntryLayout {
    bool hasIcon = false;
    EntryRect icon;
    EntryRect text;
};

// The icon's edge is 16 or 32 pixels; it sits 2 pixels in, vertically centred (rounded toward
// zero); the text follows the icon (20 or 36 pixels from its edge), or 2 pixels in without one.
EntryLayout layoutEntry(const EntryRect& entry, bool displayIcons, TIconSize iconsSize);

// The entry height for a font's line height (text height + 1): at least 18 for small icons
// and 34 for large ones; a larger line height leaves the current height as it is.
int entryHeightFor(int currentHeight, int lineHeight, TIconSize iconsSize);

}  // namespace calvora::drives
