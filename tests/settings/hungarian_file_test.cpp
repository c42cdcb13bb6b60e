/*
 * Checks the shipped Hungarian language file against the program's translatable lists and message
 * constants. The file is read from the source tree and parsed. Each window section must hold
 * exactly the numbers of its list, and the constants must match the message constants one for one,
 * with no empty text. Selected captions are then found through the lists by component and property
 * and compared after decoding as Hungarian. A last test keeps the list numbering contiguous, which
 * the number-based lookup relies on.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>

#include "platform/linux/folder_tree_posix.h"
#include "platform/linux/language_locale_env.h"
#include "settings/language_manager.h"
#include "settings/message_constants.h"
#include "settings/translatable_lists.h"

using namespace calvora::settings;
using namespace calvora::platform::linux_os;

namespace {

// CALVORA_SOURCE_DIR points at the source tree; without it the current folder is used.
std::string languagesFolder() {
    const char* source = std::getenv("CALVORA_SOURCE_DIR");
    return std::string(source == nullptr ? "." : source) + "/resources/languages/";
}

// Collects the entry numbers so a file section can be compared with a list as sets.
std::set<int> numbersOf(const TranslatableList& list) {
    std::set<int> numbers;
    for (const TranslatableEntry& entry : list.entries) {
        numbers.insert(entry.number);
    }
    return numbers;
}

}  // namespace

TEST(HungarianFile, CoversEveryTranslatablePropertyAndConstant) {
    PosixFolderTree tree;
    auto files = tree.findFiles(languagesFolder(), ".lng");
    // The folder must hold exactly this one language file.
    ASSERT_EQ(files, std::vector<std::string>{"magyar.lng"});
    auto bytes = tree.readFile(languagesFolder() + files[0], 1 << 20);
    ASSERT_TRUE(bytes);
    LngParseResult parsed = parseLanguageFile(*bytes);
    // error carries a line and a message, which are streamed only when the assert fails.
    ASSERT_FALSE(parsed.error) << parsed.error->line << ": " << parsed.error->message;
    EXPECT_EQ(languageFileLangId(*bytes), 1038);
    for (const TranslatableList& list : {frmMainTranslatables(), frmLicenseAgreementTranslatables(),
                                         frmRecommendDlgTranslatables()}) {
        // windows is keyed by window name, and each list's window must have exactly one section.
        ASSERT_EQ(parsed.file.windows.count(std::string(list.window)), 1u) << list.window;
        std::set<int> inFile;
        for (const auto& [number, text] : parsed.file.windows.at(std::string(list.window))) {
            inFile.insert(number);
        }
        // A number missing from the file fails, and so does an extra one.
        EXPECT_EQ(inFile, numbersOf(list)) << list.window;
    }
    // The file has no sections beyond the three lists' windows.
    EXPECT_EQ(parsed.file.windows.size(), 3u);
    std::set<std::string> constants, inFile;
    for (const MessageConstant& constant : messageConstants()) {
        constants.insert(std::string(constant.name));
    }
    for (const auto& [name, text] : parsed.file.constants) {
        inFile.insert(name);
        // An empty constant text fails, not only a missing one.
        EXPECT_FALSE(text.empty()) << name;
    }
    EXPECT_EQ(inFile, constants);
    // Windows-1250 text: "Formázás" and the o with double acute of "Összegzés"/"lő".
    LocaleSystemLanguage language;
    std::u16string restart = language.decodeText(
        parsed.file.constants.at("sThelanguagesettingissuccessful"), kLangHungarian);
    EXPECT_EQ(restart, u"A beállítás módosításához a program újraindítása szükséges!");
    EXPECT_NE(language.decodeText(*bytes, kLangHungarian).find(u"\u0151"), std::u16string::npos);
}

// A control's English caption and what the Hungarian file must put on it. The entry is found
// through the controller's list, so an entry that lands on another control shows.
struct CaptionTranslation {
    std::string_view window;
    std::string_view objectName;
    std::string_view property;
    std::string_view english;
    std::u16string_view hungarian;
};

// Each row names a window, component and property as the translatable lists do, with the English
// caption and the Hungarian text expected after decoding.
constexpr CaptionTranslation kCaptions[] = {
    {"frmMain", "optWholeStick", "text", "Use the whole stick", u"Teljes pendrive haszn\u00e1lata"},
    {"frmMain", "RzGroup1", "title", "Start", u"Indítás"},
    {"frmMain", "RzGroup2Items0", "text", "Formatting", u"Formázás"},
    {"frmMain", "RzGroup4Items0", "text", "Donate", u"Támogatás"},
    {"frmMain", "RzGroup4Items3", "text", "About", u"Névjegy"},
    {"frmMain", "TabSheet8", "windowTitle", "Donate", u"Támogatás"},
    {"frmMain", "TabSheet13", "windowTitle", "Translation", u"Fordítás"},
    {"frmMain", "lblW", "text", "Welcome to Calvora", u"Üdvözli a Calvora"},
    {"frmMain", "doFrmtDsk", "text", "Format Disk", u"Lemez formázása"},
    {"frmMain", "lblco", "text", "Copyright \u00a9 2014-2026 DORVANTE. All rights reserved.",
     u"Copyright \u00a9 2014-2026 DORVANTE. Minden jog fenntartva."},
    {"frmMain", "lbldonate", "text", "Donate", u"Támogatás"},
    {"frmMain", "lblwelcomedonate", "text", "Donations are welcome.",
     u"Az adományokat szívesen fogadjuk."},
    {"frmMain", "lbldonatecontact", "text", "Contact", u"Kapcsolat"},
    {"frmMain", "lbltranslation", "text", "Translation", u"Fordítás"},
    {"frmMain", "Label9", "text", "Contact the author", u"Kapcsolat a szerzővel"},
    {"frmMain", "dorvlabel3", "text",
     "He selected format of  usb data medium according to settings.",
     u"Az USB adathordozó formázása a beállítások szerint."},
    {"frmMain", "dorvlabel5", "text", "Language and other facilities.",
     u"Nyelv és egyéb lehetőségek."},
    {"frmMain", "cbSplash", "text", "Show Splash Screen", u"Nyitókép megjelenítése"},
    {"frmMain", "lbllike", "text", "Like", u"Tetszik"},
    {"frmMain", "cbSkin", "text", "Show Skin Theme", u"Téma megjelenítése"},
    {"frmMain", "FileSystem", "items", "NTFS\nFAT\nFAT32\nexFAT", u"NTFS\r\nFAT\r\nFAT32\r\nexFAT"},
    {"frmMain", "updateimg", "toolTip", "Check for update ...", u"Frissítés keresése"},
    {"frmMain", "optCheckCapacity", "text", "Check for bad and fake capacity",
     u"Hibás és hamis kapacitás ellenőrzése"},
    {"frmLicenseAgreement", "btnClose", "text", "&Next >>", u"&Tovább >>"},
    {"frmRecommendDlg", "btnClose", "text", "Close", u"Bezárás"},
};

TEST(HungarianFile, EachEntryTranslatesTheCaptionOfItsControl) {
    PosixFolderTree tree;
    auto bytes = tree.readFile(languagesFolder() + "magyar.lng", 1 << 20);
    ASSERT_TRUE(bytes);
    const LngParseResult parsed = parseLanguageFile(*bytes);
    ASSERT_FALSE(parsed.error);
    LocaleSystemLanguage language;
    for (const CaptionTranslation& caption : kCaptions) {
        // SCOPED_TRACE labels every failure below with the component and its English caption.
        SCOPED_TRACE(std::string(caption.objectName) + " \"" + std::string(caption.english) + "\"");
        std::optional<int> number;
        for (const TranslatableList& list :
             {frmMainTranslatables(), frmLicenseAgreementTranslatables(),
              frmRecommendDlgTranslatables()}) {
            // Lists of other windows are skipped, so the same component name in two windows cannot
            // be confused.
            if (list.window != caption.window) {
                continue;
            }
            for (const TranslatableEntry& entry : list.entries) {
                // The loop does not stop at a match, so if a list held the same component and
                // property twice, the last entry's number would be used.
                if (entry.objectName == caption.objectName && entry.property == caption.property) {
                    number = entry.number;
                }
            }
        }
        ASSERT_TRUE(number) << "no entry in the controller's list";
        const auto& section = parsed.file.windows.at(std::string(caption.window));
        // The entry number must exist in the window's section of the file.
        ASSERT_EQ(section.count(*number), 1u) << "entry " << *number;
        EXPECT_EQ(language.decodeText(section.at(*number), kLangHungarian), caption.hungarian)
            << "entry " << *number;
    }
}

// Each list's numbers start at 1 and rise by one, so an entry's position in its list matches its
// number.
TEST(TranslatableLists, NumbersRunFromOneWithoutGaps) {
    for (const TranslatableList& list : {frmMainTranslatables(), frmLicenseAgreementTranslatables(),
                                         frmRecommendDlgTranslatables()}) {
        int expected = 1;
        for (const TranslatableEntry& entry : list.entries) {
            EXPECT_EQ(entry.number, expected++) << list.window;
        }
    }
    // The main window's list has exactly 126 entries.
    EXPECT_EQ(frmMainTranslatables().entries.size(), 126u);
}
