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

}  // namespace

std::span<const std::string_view> driveListTexts() {
    return kDriveListTexts;
}

std::span<const std::string_view> powerOffReasons() {
    return kPowerOffReasons;
}

}  // namespace calvora::app
