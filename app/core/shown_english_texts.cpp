/*
 * Lists, by message-constant name, the English texts that other parts of the program produce and
 * the window shows, grouped as drive-list texts, power-off reasons, format failure reasons and
 * report lines. The first three groups are returned as views of static arrays. reportLineTexts
 * instead builds a fresh vector that joins the report lines, the failure reasons and the
 * drive-list texts in that order. The power-off reasons belong to no other group.
 */
#include "app/shown_english_texts.h"

#include <iterator>

namespace calvora::app {
namespace {

// Six drive type names followed by seven layout descriptions, thirteen in all; reportLineTexts
// places them last.
constexpr std::string_view kDriveListTexts[] = {
    "sDrivetypeCDDrive",
    "sDrivetypeDrive",
    "sDrivetypeLocalDisk",
    "sDrivetypeNetworkDrive",
    "sDrivetypeRAMDisk",
    "sDrivetypeUSBDrive",
    "sLayouthybridISOimagewithonepartition",
    "sLayouthybridISOimagewithpartitions",
    "sLayoutISOimageonthewholedisk",
    "sLayoutonepartitiononpercentofthemedium",
    "sLayoutpartitions",
    "sLayoutpartitiontablewithnofilesystem",
    "sLayoutpartitiontablewithoutpartitions",
};

// Fourteen names, reachable only through powerOffReasons: they never appear among the report
// lines.
constexpr std::string_view kPowerOffReasons[] = {
    "sPoweroffcannotflush",
    "sPoweroffcannotopen",
    "sPoweroffcannotpoweritoff",
    "sPoweroffdiskservicedidnotanswer",
    "sPoweroffdiskserviceisnotavailable",
    "sPoweroffdiskserviceisnotinstalled",
    "sPoweroffdiskservicerefused",
    "sPoweroffismounted",
    "sPoweroffisnoUSBdrive",
    "sPoweroffisnotadevicename",
    "sPoweroffisnothere",
    "sPoweroffneedsroot",
    "sPoweroffsystemcannot",
    "sPoweroffudisksrefused",
};

// Twenty-five names that reportLineTexts also appends, so each serves both the window and a saved
// report.
constexpr std::string_view kFormatFailureReasons[] = {
    "sReasonadministratorrightsneeded",
    "sReasoncannotbeformatted",
    "sReasondevicehasgone",
    "sReasondiskserviceended",
    "sReasonfixeddisk",
    "sReasonfixeddrive",
    "sReasonholdstherunningsystem",
    "sReasoninuseattached",
    "sReasoninusebyanotherprogram",
    "sReasoninuseclosetheprograms",
    "sReasoninuseheldopen",
    "sReasoninusepartitionmounted",
    "sReasoninuseprogramholdsit",
    "sReasoninusestillmounted",
    "sReasonliesonthesystemdisk",
    "sReasonnodevice",
    "sReasonnofilesystemthatcanberead",
    "sReasonnopermission",
    "sReasonnopermissionwitherror",
    "sReasonnotadisk",
    "sReasonnotadrive",
    "sReasonnotformattablehere",
    "sReasonnowreadsbackas",
    "sReasonstoppedbeforeanywrite",
    "sReasonwriteprotected",
};

// Thirty-seven names that only the report uses; reportLineTexts puts them first.
constexpr std::string_view kReportLines[] = {
    "sReportbadblocks",
    "sReportcheckingforbadandfakecapacity",
    "sReportcreating",
    "sReportcreatingwithclusters",
    "sReportdonottrustthisdrive",
    "sReporteveryblockreadbackaswritten",
    "sReportfilesbeyondwouldbelost",
    "sReportfreshemptyfilesystem",
    "sReportkernelreadthenewtable",
    "sReportmirroredblocks",
    "sReportnooldsignatures",
    "sReportnozerosafterthecheck",
    "sReportprobebadblocks",
    "sReportprobedblocks",
    "sReportprobeeveryblock",
    "sReportprobeholdsless",
    "sReportprobenothingwritten",
    "sReportprobenotrestored",
    "sReportprobeputback",
    "sReportprobing",
    "sReportrate",
    "sReportrealcapacity",
    "sReportstopcamewhilewriting",
    "sReporttestpatternreadback",
    "sReporttestpatternwritten",
    "sReporttheend",
    "sReportusingthewholedisk",
    "sReportusingthewholediskitheld",
    "sReportwipedtheoldsignatures",
    "sReportwritingafreshemptyfilesystem",
    "sReportwritingzeros",
    "sReportwrotenewpartitiontable",
    "sReportzerosdevicezeroout",
    "sReportzerosdirectwrites",
    "sReportzerosholesintheimage",
    "sReportzeroswrites",
    "sReportzeroswrittenin",
};

}  // namespace

std::span<const std::string_view> driveListTexts() {
    return kDriveListTexts;
}

std::span<const std::string_view> powerOffReasons() {
    return kPowerOffReasons;
}

std::span<const std::string_view> formatFailureReasons() {
    return kFormatFailureReasons;
}

// Builds a new vector on each call: 37 report lines, then 25 failure reasons, then 13 drive-list
// texts, 75 names in all.
std::vector<std::string_view> reportLineTexts() {
    std::vector<std::string_view> names(std::begin(kReportLines), std::end(kReportLines));
    // A failed run's reasons and a whole stick's old layout are report lines too.
    names.insert(names.end(), std::begin(kFormatFailureReasons), std::end(kFormatFailureReasons));
    names.insert(names.end(), std::begin(kDriveListTexts), std::end(kDriveListTexts));
    return names;
}

}  // namespace calvora::app
