#pragma once

#include <QTimer>
#include <QWidget>
#include <chrono>
#include <memory>
#include <string>

#include "app/format_workflow.h"
#include "app/formatter_view.h"
#include "app/log_files.h"
#include "engine/Unit_formatdisk.h"
#include "platform/administrator_rights.h"
#include "platform/byte_files.h"
#include "platform/capacity_check_choice.h"
#include "platform/device_notifications.h"
#include "platform/drive_identity.h"
#include "platform/drive_layouts.h"
#include "platform/drive_power.h"
#include "platform/drive_root_folder.h"
#include "platform/drive_shell.h"
#include "platform/file_operations.h"
#include "platform/local_files.h"
#include "platform/log_location.h"
#include "platform/machine_registry.h"
#include "platform/monotonic_clock.h"
#include "platform/program_location.h"
#include "platform/system_language.h"
#include "platform/volumes.h"
#include "services/main_window_services.h"
#include "settings/config_store.h"
#include "settings/language_manager.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace calvora::controls {
class Tdorvlabel;
class Tdorvflashinglabel;
}  // namespace calvora::controls
namespace calvora::drives {
class Tdorvdrivescombox;
class DeviceNotificationPump;
class TUsbClass;
}  // namespace calvora::drives
namespace calvora::settings::widgets {
class OsLangObject;
class QtCatalogue;
class TDKLanguageController;
}  // namespace calvora::settings::widgets

namespace calvora::window {

class TfrmInfo;
class TGroupBar;
class TGroupBarItem;
class TSkinData;
class TWaitAnimation;
class WindowDialogs;
class DesktopNotices;
class LanguageFollower;

// The operating-system services the main window and its parts stand on; main wires the real
// ones, tests the fakes.
struct MainWindowPlatform {
    platform::Volumes& volumes;
    platform::DriveShell& driveShell;
    platform::DeviceNotifications& notifications;
    platform::MachineRegistry& machineRegistry;
    engine::FmifsBinding& fmifs;
    platform::Clock& clock;
    platform::CodePages& codePages;
    settings::ConfigServices config;
    platform::SystemLanguage& systemLanguage;
    platform::ProgramLocation& location;
    platform::AdministratorRights& rights;
    platform::DriveIdentities& driveIdentities;
    platform::DriveRootFolders& driveRoots;
    platform::LocalFiles& localFiles;
    platform::LogLocation& logLocation;
    platform::ByteFiles& byteFiles;
    platform::FileOperations& fileOperations;
    // FormCreate's wait while the splash window is on show.
    std::chrono::milliseconds splashWait{4000};
    // The drive queries of the format engine when they differ from the drive list's (a process
    // without rights asks the disk service for what only root may read); volumes otherwise.
    platform::Volumes* engineVolumes = nullptr;
    // Whether the format library can switch a new NTFS volume's compression on here; when it
    // cannot, "Enable Compression" stays disabled and says why.
    bool compressionAvailable = true;
    // Where the format library offers the check for bad and fake capacity; without it the
    // check box stays hidden.
    platform::CapacityCheckChoice* capacityCheck = nullptr;
    // Which sticks hold something other than one volume filling them; none: no drive is
    // marked and "Use the whole stick" is never offered.
    platform::DriveLayouts* driveLayouts = nullptr;
    // Measures a full format's speed; none: the system's steady clock.
    platform::MonotonicClock* monotonicClock = nullptr;
    // "Safely remove" on the Finish page; none: it says the drive cannot be powered off.
    platform::DrivePowerOff* powerOff = nullptr;
    // Where the end of a run is told while the window is not active; none: nowhere.
    DesktopNotices* notices = nullptr;
};

// The program's windows and services the main window talks to.
struct MainWindowParts {
    settings::LanguageManager& languages;
    services::MainWindowServices& services;
    WindowDialogs& dialogs;
    TfrmInfo& frmInfo;
};

// The main window (frmMain): the bars, the group-bar navigation, the pages and their handlers.
// Creating it runs FormCreate; its first showing runs FormShow.
class TfrmMain final : public QWidget, private settings::SettingsView, private app::FormatterView {
    Q_OBJECT

public:
    // The navigation items of GBarMenu, top to bottom; License is never visible.
    enum class NavItem { Start, Formatting, Settings, Donate, Help, License, About, Exit };

    // Page indexes of PageControl.
    enum Page {
        TabSheet1,
        TabSheet2,
        TabSheet3,
        TabSheet4,
        TabSheet5,
        TabSheet6,
        TabSheet7,
        TabSheet8,
        TabSheet9,
        TabSheet11,
        TabSheet13,
        TabSheet10,
        TabSheet12,
    };

    TfrmMain(MainWindowPlatform platform, MainWindowParts parts, QWidget* parent = nullptr);
    ~TfrmMain() override;

    static constexpr int kClientWidth = 570;
    static constexpr int kClientHeight = 405;

    int activePage() const;
    TGroupBarItem* navItem(NavItem item) const;
    settings::widgets::TDKLanguageController& languageController() const { return *m_icMain; }
    TSkinData& skin() const { return *m_skin; }
    QTimer& timer() const { return *m_Timer1; }
    // cbLanguage's selection index, for the services that choose by language.
    int selectedLanguageIndex() const { return languageIndex(); }
    std::string ProgramFolder() { return m_platform.location.programFolder(); }
    // FileVersionText followed by the date of the release, as the About page shows it.
    static QString aboutVersionText(const QString& fileVersion);
    // The steps that wait until the window is shown have run: the drive list is filled, the
    // USB device watcher listens and the update offer was made.
    bool startedUp() const { return m_startedUp; }

public slots:
    void RzGroup1Items0Click();
    void RzGroup2Items0Click();
    void RzGroup3Items0Click();
    void RzGroup4Items0Click();
    void RzGroup4Items1Click();
    void RzGroup4Items2Click();
    void RzGroup5Items0Click();
    void cbSkinClick();
    void btndirectClick();
    void Label7Click();
    void lblrecflshngClick();
    void updateimgClick();
    void cbLanguageChange();
    void FileSystemPicked();
    void btnOkClick();
    // Every tick of Timer1.
    void Timer1Timer();
    // DriveBox's OnChange.
    void DriveBoxChange();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Form description: one function per bar and page.
    void buildWindow();
    void buildTopBar();
    void buildBottomBar();
    void buildGroupBar();
    void buildPages();
    QWidget* addPage(const char* name, const char* caption);
    void buildHomePage();
    void buildFormatterPage();
    void buildFormatInfoPage();
    void buildAbortingPage();
    void buildFinishPage();
    void buildSettingPage();
    void buildAboutPage();
    void buildDonatePage();
    void buildRecommendationsPage();
    void buildHelpPage();
    void buildTranslationPage();
    void buildLogPage();
    void buildLicensePage();
    void connectHandlers();
    // Tab order, keyboard links and the names screen readers announce.
    void setUpKeyboardUse();
    void nameFieldsAfterCaptions();
    void orderTabChain();

    void FormCreate();
    void FormShow();
    // What the first paint does not need, once it is on the screen: the drive list with its
    // stored drive, the USB device watcher, then the update offer.
    void finishStartUp();
    // Applies the drive box's stored drive and layouts, and attaches its handler (once).
    void loadDriveBox();
    void startDriveWatching();
    void FormClose();
    void FormDestroy();
    void UsbVolumeChange(bool arrived, const std::string& drive);
    // "Use the whole stick" is offered only while the selected drive has an odd layout.
    void offerWholeStick();
    bool selectedStickIsOdd() const;
    // "Format Disk": the run, then the close asked for while it ran.
    void doFrmtDskClick();

    // One row of the navigation table: the page, the item drawn bold, the items drawn normal.
    void navigate(int page, NavItem bold, std::initializer_list<NavItem> normal);
    void setNavStyle(NavItem item, bool bold);
    void startRecommendationFlash();
    bool hungarianSystem() const;
    // Ends the message loop without the close steps (Application.Terminate).
    void terminate();
    void copyLogsToSelectedDrive();
    // The drive queries of the format engine.
    platform::Volumes& engineVolumes() const {
        return m_platform.engineVolumes != nullptr ? *m_platform.engineVolumes : m_platform.volumes;
    }
    TWaitAnimation* animation(app::WaitingAnimation which) const;
    QString constant(std::string_view name) const;
    QString ansiText(std::string_view text) const;
    // The label's text in the failure colour or the ordinary one, skin on or off.
    void paintAsFailure(QWidget* label, bool failure);
    // The progress label's text, cut to the page with the whole of it in the hint.
    void showProgressLine(const QString& text);
    void openLink(services::OutsideLink link);

    // SettingsView
    bool cbSplash() const override;
    bool cbLicRun() const override;
    bool cbLogFile() const override;
    bool cbSkin() const override;
    bool cbdellastapply() const override;
    void setCbLicRun(bool checked) override;
    void setCbLogFile(bool checked) override;
    void setCbSkin(bool checked) override;
    void setCheckBoxLicense(bool checked) override;
    void setCompressionEnabled(bool enabled) override;
    void showLicenseAgreement() override;
    void showInformation(std::string_view text) override;
    void showError(std::string_view text) override;
    void enableNavigation() override;
    void closeMainWindow() override;

    // FormatterView
    int driveItemIndex() const override;
    char driveLetter() const override;
    void setDriveAutoUpdate(bool on) override;
    std::u16string volumeLabelText() const override;
    void focusVolumeLabel() override;
    int fileSystemIndex() const override;  // also SettingsView's
    bool quickFormatChecked() const override;
    bool compressionChecked() const override;
    bool capacityCheckChecked() const override;
    bool wholeStickChecked() const override;
    void setFormatDiskEnabled(bool enabled) override;
    void setAbortEnabled(bool enabled) override;
    void setNavigationEnabled(bool enabled) override;
    void setRecommendationsFlashing(bool on) override;
    void setRecommendationsEnabled(bool enabled) override;
    void setProgressPosition(int percent) override;
    void setPercentText(const std::u16string& text) override;
    void setProgressText(const std::u16string& text, bool failure) override;
    void setEstimateText(const std::u16string& text) override;
    int activePageIndex() const override;
    void showPage(int index) override;
    void setConclusionVisible(bool visible) override;
    void setAbortConclusionVisible(bool visible) override;
    void setRunEndNotice(const std::u16string& text, bool failure) override;
    void setSafelyRemoveOffered(bool offered) override;
    void startAnimation(app::WaitingAnimation animation) override;
    void stopAnimation(app::WaitingAnimation animation) override;
    void setAnimationVisible(app::WaitingAnimation animation, bool visible) override;
    void clearReport() override;
    void appendReportLine(const std::u16string& line) override;
    std::vector<std::u16string> reportLines() const override;
    void clearLogMemo() override;
    void loadLogMemo(const std::u16string& text) override;
    int timerInterval() const override;
    void setTimerInterval(int milliseconds) override;
    int languageIndex() const override;
    bool warningBox(const std::u16string& text) override;
    bool informationBox(const std::u16string& text) override;
    bool questionBox(const std::u16string& text, const std::u16string& caption) override;
    void errorBox(const std::u16string& text) override;
    void beep() override;
    void processPendingEvents() override;
    void terminateApplication() override;
    void announceRunEnd(const std::u16string& summary, const std::u16string& body) override;

    MainWindowPlatform m_platform;
    MainWindowParts m_parts;
    settings::ConfigurationStore m_config;
    bool m_shown = false;
    bool m_driveBoxLoaded = false;
    bool m_startedUp = false;
    bool m_painted = false;
    // Runs finishStartUp after the first paint.
    QTimer m_afterFirstPaint;
    bool m_exitConfirmed = false;
    // The window was closed while a format ran; it closes when the run has ended.
    bool m_closeAfterRun = false;

    std::unique_ptr<drives::TUsbClass> m_usb;
    drives::DeviceNotificationPump* m_pump = nullptr;
    app::LogFiles m_logs;
    std::unique_ptr<engine::Tdorvformatcheckdisk> m_formatCheckDisk;
    std::unique_ptr<app::FormatWorkflow> m_workflow;
    int m_reportLines = 0;
    std::unique_ptr<TSkinData> m_skin;
    std::unique_ptr<settings::widgets::TDKLanguageController> m_icMain;
    // Qt's own texts (the boxes' standard buttons) in the program's language.
    std::unique_ptr<settings::widgets::QtCatalogue> m_qtCatalogue;
    // What the window composes in the current language itself.
    std::unique_ptr<LanguageFollower> m_languageFollower;
    settings::widgets::OsLangObject* m_osLang = nullptr;
    QTimer* m_Timer1 = nullptr;

    // Bars and navigation.
    QWidget* m_panTop = nullptr;
    QWidget* m_panBottom = nullptr;
    QWidget* m_panLeft = nullptr;
    QWidget* m_panClient = nullptr;
    TGroupBar* m_GBarMenu = nullptr;
    TGroupBarItem* m_items[8] = {};
    QStackedWidget* m_PageControl = nullptr;
    controls::Tdorvlabel* m_lblpanTopVer = nullptr;
    QLabel* m_lbllatime = nullptr;
    QLabel* m_updateimg = nullptr;
    controls::Tdorvflashinglabel* m_lblrecflshng = nullptr;

    // Formatter and the pages of a run.
    drives::Tdorvdrivescombox* m_DriveBox = nullptr;
    QLineEdit* m_VolumeLabel = nullptr;
    QComboBox* m_FileSystem = nullptr;
    QCheckBox* m_OptQuickFmt = nullptr;
    QCheckBox* m_optEnableCompression = nullptr;
    QCheckBox* m_optCheckCapacity = nullptr;
    QCheckBox* m_optWholeStick = nullptr;
    // The drive "Use the whole stick" was ticked for; 0 when it is not ticked.
    char m_wholeStickLetter = 0;
    QPushButton* m_doFrmtDsk = nullptr;
    QPushButton* m_doAbort = nullptr;
    QProgressBar* m_PBar = nullptr;
    controls::Tdorvlabel* m_lblpercent = nullptr;
    controls::Tdorvlabel* m_lblprogress = nullptr;
    QPlainTextEdit* m_Log = nullptr;
    QPushButton* m_btnAbortConclusion = nullptr;
    QPushButton* m_btnConclusion = nullptr;
    QPushButton* m_btnSafelyRemove = nullptr;
    // The Finish and Aborting pages' waiting notices, and in their place what the run left.
    QWidget* m_runWaitNotices[2] = {};
    QLabel* m_runEndNotices[2] = {};
    TWaitAnimation* m_RxGIFAnimator1 = nullptr;
    TWaitAnimation* m_RxGIFAnimator2 = nullptr;

    // Settings, About, Donate.
    QComboBox* m_cbLanguage = nullptr;
    QCheckBox* m_cbSplash = nullptr;
    QCheckBox* m_cbLicRun = nullptr;
    QCheckBox* m_cbLogFile = nullptr;
    QCheckBox* m_cbdellastapply = nullptr;
    QCheckBox* m_cbSkin = nullptr;
    QLabel* m_lblver = nullptr;
    QPushButton* m_btndirect = nullptr;
};

}  // namespace calvora::window
