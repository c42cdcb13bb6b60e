/*
 * Holds the component's prompts and log texts in three fixed tables, English, German and
 * Hungarian, each indexed by the UpdateText value, and picks the table from a Windows language id.
 * The text is returned still in its single-byte code page, paired with the language id the caller
 * needs to decode it.
 */
#include "update/update_messages.h"

#include <array>

namespace calvora::services::update {
namespace {

// The table size follows the last enumerator, so each table must list one text per UpdateText in
// enum order; a std::array with fewer initializers compiles and leaves empty views at the end.
constexpr std::size_t kTextCount = static_cast<std::size_t>(UpdateText::RestartFailed) + 1;
using Table = std::array<std::string_view, kTextCount>;

constexpr Table kEnglish = {
    "Update information could not be downloaded:",
    "Update information has no signature:",
    "Update information is not signed by the maker, ignored",
    "Update information is invalid:",
    "The installed version is unknown:",
    "New version available:",
    "No new version available",
    "No update to install",
    "Downloading:",
    "Download failed:",
    "File check failed, file deleted:",
    "Installation failed:",
    "Nothing was installed",
    "Installed:",
    "Update completed",
    "Shutdown application to update executable files ?",
    "Update cancelled by the user",
    "Restarting the application",
    "The application could not be restarted",
};

// Windows-1252.
constexpr Table kGerman = {
    "Update-Informationen konnten nicht geladen werden:",
    "Update-Informationen ohne Signatur:",
    "Update-Informationen nicht vom Hersteller signiert, ignoriert",
    "Update-Informationen ung\xFCltig:",
    "Installierte Version unbekannt:",
    "Neue Version verf\xFCgbar:",
    "Keine neue Version verf\xFCgbar",
    "Kein Update zu installieren",
    "Herunterladen:",
    "Herunterladen fehlgeschlagen:",
    "Dateipr\xFC"
    "fung fehlgeschlagen, Datei gel\xF6scht:",
    "Installation fehlgeschlagen:",
    "Nichts wurde installiert",
    "Installiert:",
    "Update abgeschlossen",
    "Anwendung beenden, um ausf\xFChrbare Dateien zu aktualisieren ?",
    "Update vom Benutzer abgebrochen",
    "Anwendung wird neu gestartet",
    "Anwendung konnte nicht neu gestartet werden",
};

// Windows-1250. A hexadecimal escape followed by a letter a-f is split into two literals.
constexpr Table kHungarian = {
    "A friss\xEDt\xE9si inform\xE1"
    "ci\xF3 nem t\xF6lthet\xF5 le:",
    "A friss\xEDt\xE9si inform\xE1"
    "ci\xF3 al\xE1\xEDr\xE1s n\xE9lk\xFCl:",
    "A friss\xEDt\xE9si inform\xE1"
    "ci\xF3t nem a gy\xE1rt\xF3 \xEDrta al\xE1, figyelmen k\xEDv\xFCl hagyva",
    "A friss\xEDt\xE9si inform\xE1"
    "ci\xF3 \xE9rv\xE9nytelen:",
    "A telep\xEDtett verzi\xF3 ismeretlen:",
    "\xDAj verzi\xF3 \xE9rhet\xF5 el:",
    "Nincs \xFAj verzi\xF3",
    "Nincs telep\xEDtend\xF5 friss\xEDt\xE9s",
    "Let\xF6lt\xE9s:",
    "A let\xF6lt\xE9s sikertelen:",
    "A f\xE1jl ellen\xF5rz\xE9se sikertelen, a f\xE1jl t\xF6r\xF6lve:",
    "A telep\xEDt\xE9s sikertelen:",
    "Semmi sem lett telep\xEDtve",
    "Telep\xEDtve:",
    "A friss\xEDt\xE9s befejez\xF5"
    "d\xF6tt",
    "Le\xE1ll\xEDtja az alkalmaz\xE1st, hogy friss\xEDtse a programot ?",
    "A friss\xEDt\xE9st a felhaszn\xE1l\xF3 megszak\xEDtotta",
    "Az alkalmaz\xE1s \xFAjraindul",
    "Az alkalmaz\xE1s nem ind\xEDthat\xF3 \xFAjra",
};

// Only the primary language, the low ten bits of the id, decides, so regional variants share one
// table: ids 0x0407 and 0x0807 both mask to 0x07.
constexpr std::uint16_t kPrimaryLanguageMask = 0x03FF;
constexpr std::uint16_t kPrimaryHungarian = 0x0E;
constexpr std::uint16_t kPrimaryGerman = 0x07;

}  // namespace

UpdateMessage updateMessage(UpdateText text, std::uint16_t systemLangId) {
    const auto index = static_cast<std::size_t>(text);
    switch (systemLangId & kPrimaryLanguageMask) {
        case kPrimaryHungarian:
            // The returned id, not the system one, decodes the text, so any regional Hungarian id
            // is decoded with the table's own code page.
            return {kHungarian[index], 1038};
        case kPrimaryGerman:
            return {kGerman[index], 1031};
        // Any other language, a zero id included, gets the English table.
        default:
            return {kEnglish[index], 1033};
    }
}

}  // namespace calvora::services::update
