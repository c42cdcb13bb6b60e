#include "app/shown_english_texts.h"

namespace calvora::app {
namespace {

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

}  // namespace calvora::app
