/*
 * Holds the program's message constants as one static array of name and built-in English text
 * pairs, and hands them out as a read-only span. englishOf compares names exactly, so a name's
 * spelling and capitals are part of its identity. In the texts, "%1" to "%9" mark where data goes,
 * and marks may come out of numeric order, as in the label texts where "%2" precedes "%1". A
 * percent sign after a mark stays literal: in "%1% of the medium" the second "%" is followed by a
 * space, so markAt gives 0 there.
 */
#include "settings/message_constants.h"

namespace calvora::settings {
namespace {

// The texts are the program's own; several are kept exactly as they have always read, since
// language files translate them by name.
constexpr MessageConstant kConstants[] = {
    {"sAdministratorrightsneededtousethisprogram",
     "Administrator rights needed to use this program!"},
    {"sAllDatawillbeloston",
     "All Data on the device will be lost !\r\nDo you want to proceed with this format?"},
    {"SApplicationName", "Are you sure, you want to close the application?"},
    {"sAreyousureyouwanttoabort", "Are you sure, you want to abort?"},
    {"sCancelledbyUser", "Cancelled by User!"},
    // The day log cannot be saved or read back; %1 its path.
    {"sCannotcreatefile", "Cannot create file \"%1\"."},
    {"sCannotopenfile", "Cannot open file \"%1\"."},
    {"Scontinuesrefreshinprogram", "Continue refreshing the program?"},
    {"SDlgTitle_About", "Calvora"},
    // The hint of "Enable Compression" where ntfs-3g is missing.
    {"sCompressionneedsntfs3g",
     "Compression needs ntfs-3g, which is not installed on this system."},
    {"sDonate",
     "Direct Bank Transfer Account Info:\r\n\r\n"
     "International account number (IBAN) and bank code (SWIFT/BIC): on request by mail\r\n"
     "Domestic account number and bank code: on request by mail\r\n\r\n"
     "Bank Details:\r\nThe bank's name and address are sent with the account numbers."},
    {"sDownloadingisinprogress", "Downloading is in progress !"},
    // The engine's refusals in the progress label; %1 the drive's root.
    {"sDriveInUse", "Drive In Use : %1"},
    {"sDriveNotFound", "Drive Not Found: %1"},
    // The drive list's type names, for a drive whose volume has no label ("USB Drive (E:)").
    {"sDrivetypeCDDrive", "CD Drive"},
    {"sDrivetypeDrive", "Drive"},
    {"sDrivetypeLocalDisk", "Local Disk"},
    {"sDrivetypeNetworkDrive", "Network Drive"},
    {"sDrivetypeRAMDisk", "RAM Disk"},
    {"sDrivetypeUSBDrive", "USB Drive"},
    {"sDoyouwanttoproceedwiththisformat", "Do you want to proceed with this format?"},
    {"sError", "Error:"},
    {"sExitprograms", "Exit programs?"},
    {"sFilenotupdatefoundReinstallProgram", "File update not found, please reinstall program!"},
    {"sFormatDiskFailed", "Format Disk Failed ..."},
    {"sHeispausingtemporarily", "He is pausing temporarily!"},
    {"sHelpnotavailable", "Help not available!"},
    // The help viewer's buttons.
    {"sHelpviewerBack", "< Back"},
    {"sHelpviewerForward", "Forward >"},
    {"sHelpviewerHome", "Home"},
    {"sHewantstosavethereporting", "He wants to save the reporting?"},
    {"sInformation_About", "Information"},
    {"sInvalidDriveSpecification", "Invalid Drive Specification : %1"},
    // The drive list's marks of a stick that is not one volume filling the medium; %1 a count
    // or a percentage.
    {"sLayouthybridISOimagewithonepartition", "a hybrid ISO image with %1 partition"},
    {"sLayouthybridISOimagewithpartitions", "a hybrid ISO image with %1 partitions"},
    {"sLayoutISOimageonthewholedisk", "an ISO 9660 image on the whole disk"},
    {"sLayoutonepartitiononpercentofthemedium", "one partition on %1% of the medium"},
    {"sLayoutpartitions", "%1 partitions"},
    {"sLayoutpartitiontablewithnofilesystem", "a partition table with no recognisable file system"},
    {"sLayoutpartitiontablewithoutpartitions", "a partition table without partitions"},
    {"sLognotavailable", "Log not available!"},
    {"sMustSpecifyaVolumeLabelToFormataDrive", "Specify volume label to format a data medium!"},
    {"sNonewversionavailable", "No new version available!"},
    // Why a drive cannot be powered off, the %2 of sThedrivecannotbepoweredoff; %1 and %2 a
    // device, a path or the system's error.
    {"sPoweroffcannotflush", "cannot flush %1: %2"},
    {"sPoweroffcannotopen", "cannot open %1: %2"},
    {"sPoweroffcannotpoweritoff", "cannot power it off: %1"},
    {"sPoweroffdiskservicedidnotanswer", "the disk service did not answer"},
    {"sPoweroffdiskserviceisnotavailable", "the disk service is not available"},
    {"sPoweroffdiskserviceisnotinstalled", "the disk service is not installed"},
    {"sPoweroffdiskservicerefused", "the disk service refused"},
    {"sPoweroffismounted", "%1 is mounted; unmount it first"},
    {"sPoweroffisnoUSBdrive", "%1 is not a USB drive"},
    {"sPoweroffisnotadevicename", "%1 is not a device name"},
    {"sPoweroffisnothere", "%1 is not there"},
    {"sPoweroffneedsroot", "powering it off needs root: %1"},
    {"sPoweroffsystemcannot", "this system cannot power drives off"},
    {"sPoweroffsystemrefused", "the system refused it"},
    {"sPoweroffudisksrefused", "udisks refused"},
    {"sProcesscompletedwithsomewarnings", "Process completed with some warnings!"},
    {"sPuttingdowncancelled", "Shutdown cancelled!"},
    // Why a format failed, as the format library says it: shown after sFormatDiskFailed. %1 a
    // drive and its device, %2 a device or the system's reason (which a translation may leave
    // out). sReasonseethereport stands for a reason no language file knows.
    {"sReasonadministratorrightsneeded",
     "Administrator rights are needed to format %1: %2. Nothing was written."},
    {"sReasoncannotbeformatted", "%1 cannot be formatted: nothing was written."},
    {"sReasondevicehasgone", "The device behind %1 has gone: nothing was written."},
    {"sReasondiskserviceended",
     "The disk service ended before the format did: the drive may hold no usable file system. "
     "Format it again."},
    {"sReasonfixeddisk",
     "%1 is a fixed disk: it is formatted only when fixed drives are allowed for this run "
     "(clvra-format --allow-fixed)."},
    {"sReasonfixeddrive",
     "%1 is a fixed drive: it is formatted only when fixed drives are allowed for this run "
     "(clvra-format --allow-fixed)."},
    {"sReasonholdstherunningsystem", "%1 holds the running system and is never formatted."},
    {"sReasoninuseattached", "%1 is in use: it is attached to %2."},
    {"sReasoninusebyanotherprogram", "%1 is in use by another program."},
    {"sReasoninuseclosetheprograms",
     "%1 is in use: close the programs that use it, or unmount it, and try again."},
    {"sReasoninuseheldopen", "%1 is in use: another program holds it open, or it is mounted."},
    {"sReasoninusepartitionmounted",
     "%1 is in use: another program holds it open, or one of its partitions is mounted. Nothing "
     "was written."},
    {"sReasoninuseprogramholdsit",
     "%1 is in use: a program holds it or one of its partitions, or a partition cannot be "
     "unmounted. Close the programs that use it and try again; nothing was written."},
    {"sReasoninusestillmounted", "%1 is in use: it is still mounted. Unmount it and try again."},
    {"sReasonliesonthesystemdisk",
     "%1 lies on the disk that holds the running system and is never formatted."},
    {"sReasonnodevice", "No device stands behind %1: nothing was written."},
    {"sReasonnofilesystemthatcanberead", "no file system that can be read"},
    {"sReasonnopermission",
     "No permission to write %1: run as root, or get write access to it. Nothing was written."},
    {"sReasonnopermissionwitherror",
     "No permission to write %1 (%2): run as root, or get write access to it."},
    {"sReasonnotadisk",
     "%1 is not a disk: only a whole stick or card gets a new partition table. Nothing was "
     "written."},
    {"sReasonnotadrive", "\"%1\" is not a drive: nothing was written."},
    {"sReasonnotformattablehere",
     "%1 is not a drive that can be formatted here (a CD drive or an unknown kind): nothing was "
     "written."},
    {"sReasonnowreadsbackas", "The drive now reads back as %1."},
    {"sReasonseethereport", "The report tells why."},
    {"sReasonstoppedbeforeanywrite",
     "Stopped at your request before anything was written: the drive is as it was."},
    {"sReasonwriteprotected",
     "%1 is write-protected: release its lock switch, or use another medium. Nothing was written."},
    // Lines of the disk report that the format library writes in English, rewritten into the
    // language of a saved report; %1 to %5 sizes, counts, devices and names.
    {"sReportbadblocks", "Bad blocks: %1 of %2 (%3); the first at byte %4."},
    {"sReportcheckingforbadandfakecapacity",
     "Checking for bad and fake capacity: writing a test pattern over all %1 of %2"},
    {"sReportcreating", "Creating %1 on %2 with %3"},
    {"sReportcreatingwithclusters", "Creating %1, clusters of %2 bytes on %3 with %4"},
    {"sReportdonottrustthisdrive",
     "Do not trust this drive with data: its bad blocks lose what is written there."},
    {"sReporteveryblockreadbackaswritten",
     "Every one of the %1 blocks of 4 KiB read back as written: no bad blocks, and the drive holds "
     "all %2 it claims."},
    {"sReportfilesbeyondwouldbelost",
     "Files beyond the first %1 would be lost: make a partition that ends there and format the "
     "partition (clvra-format --whole-device --partition-end %2), or do not use this drive for "
     "data."},
    {"sReportfreshemptyfilesystem",
     "The drive holds a fresh empty %1 file system; not all of its old data was overwritten."},
    {"sReportkernelreadthenewtable", "The kernel read the new partition table: %1"},
    {"sReportmirroredblocks",
     "%1 of them read back what was written at another position: the drive claims more than it "
     "holds."},
    {"sReportnooldsignatures", "No old signatures to wipe on %1"},
    {"sReportnozerosafterthecheck",
     "No zeros after the check: its pattern has overwritten every block of the old data already."},
    {"sReportprobebadblocks",
     "%1 probed blocks read back wrong, the first at byte %2: the stick has bad blocks (the full "
     "check finds them all)."},
    {"sReportprobedblocks", "Probed %1 blocks of 4 KiB across %2 in %3."},
    {"sReportprobeeveryblock",
     "Every probed block read back as written: the stick holds all %1 it claims."},
    {"sReportprobeholdsless", "This stick holds %1 although it claims %2: real capacity %3."},
    {"sReportprobenothingwritten", "Nothing was written: the stick is as it was."},
    {"sReportprobenotrestored",
     "%1 of the %2 blocks the probe wrote do not read back what they held before: the stick's data "
     "there is lost."},
    {"sReportprobeputback",
     "Every block the probe wrote was put back and read back: the stick holds what it held "
     "before."},
    {"sReportprobing",
     "Checking for fake capacity: probing %1 with tagged blocks at chosen positions"},
    {"sReportrate", "%1 MB/s, %2"},
    {"sReportrealcapacity", "Real capacity: %1 (%2 bytes) of the %3 the drive claims."},
    {"sReportstopcamewhilewriting",
     "The stop came while the file system was being written; it was finished so that the drive "
     "stays usable."},
    {"sReporttestpatternreadback", "Test pattern read back in %1"},
    {"sReporttestpatternwritten", "Test pattern written in %1; reading it back"},
    {"sReporttheend", "the end"},
    {"sReportusingthewholedisk", "Using the whole disk %1 (%2)."},
    {"sReportusingthewholediskitheld", "Using the whole disk %1 (%2); it held %3."},
    {"sReportwipedtheoldsignatures", "Wiped the old signatures of %1: %2"},
    {"sReportwritingafreshemptyfilesystem",
     "Writing a fresh empty %1 file system (a quick format) so that the drive stays usable."},
    {"sReportwritingzeros", "Writing zeros over all %1 of %2"},
    {"sReportwrotenewpartitiontable",
     "Wrote a new %1 partition table: one partition from %2 MiB to %3 (%4, %5)"},
    {"sReportzerosdevicezeroout", "device zero-out"},
    {"sReportzerosdirectwrites", "direct writes"},
    {"sReportzerosholesintheimage", "holes in the image"},
    {"sReportzeroswrites", "writes"},
    {"sReportzeroswrittenin", "Zeros written in %1 s (%2)"},
    // %1 the speed in MB/s, %2 the minutes left.
    {"sSpeedaboutminutesleft", "%1 MB/s, about %2 min left"},
    {"sSpeedlessthanaminuteleft", "%1 MB/s, less than a minute left"},
    {"sThedevicehaschanged",
     "Another data medium is in the drive now!\r\nNothing has been formatted."},
    {"sThedownloadingiscompleted", "The downloading is completed!"},
    // %1 the drive ("E:"); %2 why not.
    {"sThedrivecanberemovednow", "Drive %1 can be removed now."},
    {"sThedrivecannotbepoweredoff", "Drive %1 cannot be powered off: %2."},
    // %1 the drive, %2 the file system.
    {"sThedriveholdsausablefilesystem", "Drive %1 holds a usable %2 file system."},
    {"sTheformatofdrivehasfailed", "The format of drive %1 has failed."},
    {"sTheformatofdriveisdone", "The format of drive %1 is done."},
    {"sTheformatofdrivewasaborted", "The format of drive %1 was aborted."},
    // %1 the character, %2 the file system.
    {"sThelabelcannotholdthecharacter", "A %2 volume label cannot hold the character \"%1\"!"},
    // %1 the most characters, %2 the file system.
    {"sThelabelistoolong", "A %2 volume label holds at most %1 characters!"},
    {"sThelanguagesettingissuccessful", "Changing setting requires the program to be restarted!"},
    {"sThelinkcouldnotbeopened",
     "No web browser or mail program could open this address.\r\nCopy it and open it yourself:"},
    {"sThenewVersion", "The new Version is available!"},
    {"sTheprogramupdatercouldconnecttotheupdaterserver",
     "The program updater could connect to the updater server.\r\nPlease check Internet "
     "connection and repeat attempt!"},
    {"sTheupdatecheckcouldnotreachtheserver",
     "The check for a new version could not reach the update server.\r\nPlease try again later!"},
    {"sThewindowcloseswhentheformatisdone", "The window closes when the format is done."},
    {"sTheywerehavingadevicejoinedthesystemtheprogrammeisstartingagain",
     "They were having a device joined or they removed!\r\n The program to be restarted!"},
    {"sUpdateAreAvailable", "Update Are Available ..."},
    {"sUpdateprocesscancelled", "Update process cancelled!"},
    {"sUpdateserverisnotavailable", "Update server is no tavailable!"},
    // %1 the new version.
    {"sUpdatewiththepackagemanager",
     "A new version %1 is available!\r\nPlease install it with your system's package manager."},
    {"sUSBdeviceheisnotconnecting", "USB device no connecting!"},
};

}  // namespace

// Returns the whole array in the order written, and its static storage keeps the span valid for
// the whole run. englishOf walks it front to back and takes the first equal name, so with a
// repeated name the earlier entry would win. When one English text fits several constants,
// matchEnglishText keeps the one with the most fixed text. For example, "5 MB/s, about 3 min left"
// fits both "%1 MB/s, %2" (7 fixed characters) and "%1 MB/s, about %2 min left", and the longer
// pattern wins.
std::span<const MessageConstant> messageConstants() {
    // The array converts to a span of its full length, so a new entry is found by englishOf with
    // no other change, once a caller passes its name among the names it offers.
    return kConstants;
}

}  // namespace calvora::settings
