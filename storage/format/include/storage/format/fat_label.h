#pragma once

#include <string>
#include <string_view>

namespace calvora::storage::format {

// FAT keeps labels in capitals, as Windows writes them. The engine has raised a to z already;
// this raises the accented Latin letters (U+00E0 to U+00FE) too.
std::u16string fatLabelCapitals(std::u16string_view label);

// mkfs.fat 4.2 refuses every label byte above 0x7F ("characters below 0x20": it reads them as
// signed), so such a label is given to it as this ASCII stand-in of the same length, and the
// real bytes are written afterwards by writeFatLabel. Empty when the label needs no stand-in.
std::string fatLabelStandIn(std::string_view oemLabel);

// Replaces the stand-in label that mkfs.fat has just written with the real OEM bytes: in the
// boot sector, FAT32's backup boot sector, and the root folder's volume-label entry. Checks
// that each place holds the stand-in before it writes. Empty on success, else why not.
std::string writeFatLabel(const std::string& path, bool isBlockDevice, std::string_view standIn,
                          std::string_view oemLabel);

}  // namespace calvora::storage::format
