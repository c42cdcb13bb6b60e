/*
 * Holds the table of rewrites that turns a saved English day log into Hungarian, in the order
 * TranslateReport applies them. Each entry pairs an English report text with its Hungarian text in
 * Windows-1250 bytes. Of all entries only the "Drive : " one is flagged to insert; the rest go
 * through the replacer.
 */
#include "app/report_translation.h"

#include <array>

namespace calvora::app {

namespace {

// Most pairs are padded to equal length, so the report keeps its columns. "Drive : " is the
// one pair that inserts: written over the text it would cover the drive root that follows.
constexpr std::array kPairs{
    ReportPair{"Date", "D\xE1tum"},
    ReportPair{"Time", "Id\xF5 "},
    ReportPair{"Volume Label", "K\xF6tet C\xEDm   "},
    ReportPair{"File System", "Rendszer F\xE1jl"},
    ReportPair{"Drive : ", "Meghajt\xF3 : ", true},
    ReportPair{"Volume Label  : none ", "K\xF6tet C\xEDm     : nincs"},
    ReportPair{"Volume Space  :  ", "K\xF6tet Tartam  :  "},
    ReportPair{"New Volume Space  :  ", "Uj K\xF6tet Tartam   :  "},
    ReportPair{"Starting to Format Drive ...    ", "Meghajt\xF3 form\xE1z\xE1s elind\xEDtva ... "},
    ReportPair{"<<  Appears to be Unformatted or No Drive   >>",
               "<<  Meghajt\xF3 form\xE1zatlan vagy nem tal\xE1lhat\xF3 >>"},
    ReportPair{"Invalid Drive Specification  :     ",
               "\xC9rv\xE9nytelen meghajt\xF3 Specifik\xE1"
               "ci\xF3 :"},
    ReportPair{"Unknown File System  : ", "Idegen Rendszer F\xE1jl : "},
    ReportPair{"Unknown Media Type  : ", "Idegen Media Tipus  : "},
    ReportPair{"Created : OK   ", "L\xE9trehoz\xE1s : OK"},
    ReportPair{"<<   Drive   >>", "<<  Meghajt\xF3 >>"},
    ReportPair{"Unable to Finish !    ", "Sikertelen Befejez\xE9s !"},
    ReportPair{"Insufficient Rights", "Form\xE1z\xE1s Hi\xE1nyos ! "},
    ReportPair{"Quick Format Not Allowed        ", "Gyors Form\xE1z\xE1s nem enged\xE9lyezett"},
    ReportPair{"Cluster Size Too Small ", "Csoport m\xE9ret t\xFAl kicsi"},
    ReportPair{"FS Not Supported", "FS Nem igazolt  "},
    ReportPair{"Volume In-Use     ", "K\xF6tet Haszn\xE1latban"},
    ReportPair{"Disk Callback :         ", "Lemez visszah\xEDv\xE1s  :    "},
    ReportPair{"Calvora Version : 1.1.0.150", "Calvora Verzi\xF3  : 1.1.0.150"},
    ReportPair{"Drive In Use  :         ", "Meghajt\xF3 haszn\xE1latban : "},
    ReportPair{"Finished : OK  ", "Befejez\xE9s : OK "},
};

}  // namespace

// A view of the static table, valid for the whole run. Each pair searches the file as the earlier
// pairs left it, so reordering entries changes what later ones match.
std::span<const ReportPair> hungarianReportPairs() {
    return kPairs;
}

}  // namespace calvora::app
