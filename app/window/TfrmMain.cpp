/*
 * Runs the main window: builds its widgets, wires the navigation items, buttons and link images to
 * handlers, and serves as the settings and formatter view for the config object and the format
 * workflow. Start-up happens in three steps: the constructor runs FormCreate, the first show runs
 * FormShow, and the first paint (or a 1000 ms fallback) runs finishStartUp, which loads the drive
 * box, starts USB watching and offers an update. A format run keeps the window open until it ends.
 * Closing otherwise copies the logs to the selected drive and saves the settings, once per exit
 * path.
 */
#include "window/TfrmMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <thread>

#include "app/file_version.h"
#include "app/stale_files.h"
#include "controls/dorvflashinglabel.h"
#include "controls/dorvlabel.h"
#include "drives/Tdorvdrivescombox.h"
#include "drives/device_notification_pump.h"
#include "drives/usb_class.h"
#include "settings/widgets/TDKLanguageController.h"
#include "settings/widgets/os_lang_object.h"
#include "settings/widgets/qt_catalogue.h"
#include "window/TfrmInfo.h"
#include "window/accessibility.h"
#include "window/desktop_notices.h"
#include "window/group_bar.h"
#include "window/language_follower.h"
#include "window/pictures.h"
#include "window/skin.h"
#include "window/wait_animation.h"
#include "window/window_dialogs.h"
#include "window/window_paints.h"

namespace calvora::window {

using app::FileVersionText;
using app::WaitingAnimation;
using services::OutsideLink;

namespace {

// Index into the file system box chosen as the default at start-up, on a language pick and
// whenever the box shows nothing.
constexpr int kFat32 = 2;
// The pages' margin on either side.
constexpr int kPageMargin = 12;
// The run's end notice on the Finish and Aborting pages, and the animation under it, as the
// form places them: three lines of text before the animation.
constexpr int kRunEndHeight = 44;
constexpr int kAnimationTop = 96;
// The drive letter the box is set to before its change handler is attached.
constexpr char kStoredDrive = 'I';
// Where a window is never exposed, its start-up does not wait for a paint longer than this.
constexpr int kLongestWaitForTheFirstPaint = 1000;
// Compared with the system language's hex id in hungarianSystem.
constexpr const char* kHungarianLangIdHex = "$040E";

// Length is taken from the string, so no terminator is needed.
QString fromUtf16(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Message texts break lines with CR LF; Qt's boxes with LF.
QString boxText(const std::u16string& text) {
    return fromUtf16(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

std::u16string toUtf16(const QString& text) {
    return text.toStdU16String();
}

}  // namespace

// The init list builds m_logs from the platform's services in the field order LogFiles::Services
// declares. buildWindow must run first because the skin, the language controller and every
// connection refer to its widgets.
TfrmMain::TfrmMain(MainWindowPlatform platform, MainWindowParts parts, QWidget* parent)
    : QWidget(parent),
      m_platform(platform),
      m_parts(parts),
      m_config(platform.config, parts.languages, *this),
      m_logs({platform.localFiles, platform.logLocation, platform.clock, platform.codePages,
              platform.byteFiles, platform.fileOperations}) {
    installAccessibleInterfaces();
    buildWindow();
    // The skin is applied to widgets that buildWindow has just created.
    m_skin = std::make_unique<TSkinData>(*this);
    m_osLang = new settings::widgets::OsLangObject(m_platform.systemLanguage, this);
    m_osLang->setObjectName(QStringLiteral("osLang"));
    connectHandlers();
    setUpKeyboardUse();
    m_icMain = std::make_unique<settings::widgets::TDKLanguageController>(
        *this, m_parts.languages, settings::frmMainTranslatables());
    m_qtCatalogue = std::make_unique<settings::widgets::QtCatalogue>(m_parts.languages);
    // Reapplies the drive-list translation and, where compression is unavailable, its tooltip on
    // each language change.
    m_languageFollower = std::make_unique<LanguageFollower>(
        m_parts.languages, [this](const settings::LanguageManager& languages) {
            m_DriveBox->setTranslation(driveListTranslation(languages));
            if (!m_platform.compressionAvailable) {
                m_optEnableCompression->setToolTip(constant("sCompressionneedsntfs3g"));
            }
        });
    // Centres the window on the primary screen; with no screen it stays where Qt put it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    // Single shot, so finishStartUp runs at most once from the timer; its own guard covers the
    // paint path.
    m_afterFirstPaint.setSingleShot(true);
    connect(&m_afterFirstPaint, &QTimer::timeout, this, &TfrmMain::finishStartUp);
    // FormCreate runs last, once m_osLang, the language controller and the timer exist.
    FormCreate();
}

// FormDestroy resets the workflow before the format engine it holds a reference to.
TfrmMain::~TfrmMain() {
    FormDestroy();
}

void TfrmMain::connectHandlers() {
    // Each navigation item's click handler, paired by enum value.
    const std::pair<NavItem, void (TfrmMain::*)()> navigation[] = {
        {NavItem::Start, &TfrmMain::RzGroup1Items0Click},
        {NavItem::Formatting, &TfrmMain::RzGroup2Items0Click},
        {NavItem::Settings, &TfrmMain::RzGroup3Items0Click},
        {NavItem::Donate, &TfrmMain::RzGroup4Items0Click},
        {NavItem::Help, &TfrmMain::RzGroup4Items1Click},
        {NavItem::About, &TfrmMain::RzGroup4Items2Click},
        {NavItem::Exit, &TfrmMain::RzGroup5Items0Click},
    };
    for (const auto& [item, handler] : navigation) {
        connect(navItem(item), &TGroupBarItem::clicked, this, handler);
    }
    // CharCase upper case: what is typed appears in capitals.
    connect(m_VolumeLabel, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int cursor = m_VolumeLabel->cursorPosition();
        m_VolumeLabel->setText(text.toUpper());
        m_VolumeLabel->setCursorPosition(cursor);
    });
    connect(m_cbSkin, &QCheckBox::clicked, this, &TfrmMain::cbSkinClick);
    connect(m_btndirect, &QPushButton::clicked, this, &TfrmMain::btndirectClick);
    // activated fires only on the user's picks, so programmatic setCurrentIndex calls in
    // FormCreate and FormShow do not run these handlers.
    connect(m_cbLanguage, &QComboBox::activated, this, &TfrmMain::cbLanguageChange);
    connect(m_FileSystem, &QComboBox::activated, this, &TfrmMain::FileSystemPicked);
    connect(m_DriveBox, &drives::Tdorvdrivescombox::OnChange, this, &TfrmMain::DriveBoxChange);
    // A drop-down refreshes the list, which may select another drive without OnChange.
    connect(m_DriveBox, &drives::Tdorvdrivescombox::OnDropDown, this, &TfrmMain::offerWholeStick);
    // Ticking records the drive it was ticked for; unticking resets the letter to 0, which
    // offerWholeStick relies on.
    connect(m_optWholeStick, &QCheckBox::toggled, this,
            [this](bool ticked) { m_wholeStickLetter = ticked ? driveLetter() : 0; });
    // Buttons created by buildWindow are found by object name.
    connect(findChild<QPushButton*>(QStringLiteral("btnOk")), &QPushButton::clicked, this,
            &TfrmMain::btnOkClick);
    connect(static_cast<TClickImage*>(m_updateimg), &TClickImage::clicked, this,
            &TfrmMain::updateimgClick);
    connect(findChild<QPushButton*>(QStringLiteral("bitbtnhelp")), &QPushButton::clicked, this,
            [this] { m_parts.services.bitbtnhelpClick(languageIndex()); });

    // Link images, each opening its outside link; each lambda keeps its own copy of the link.
    const std::pair<const char*, OutsideLink> images[] = {
        {"Imagefacebook", OutsideLink::Imagefacebook},
        {"Imagemyspace", OutsideLink::Imagemyspace},
        {"Imagetwitter", OutsideLink::Imagetwitter},
        {"Imagelinkedin", OutsideLink::Imagelinkedin},
        {"Image2", OutsideLink::Image2},
        {"dorvantelogo", OutsideLink::dorvantelogo},
    };
    for (const auto& [name, link] : images) {
        connect(findChild<TClickImage*>(QString::fromLatin1(name)), &TClickImage::clicked, this,
                [this, link = link] { openLink(link); });
    }
    const std::pair<const char*, OutsideLink> buttons[] = {
        {"btnDonate", OutsideLink::btnDonate},
        {"btnWeb", OutsideLink::btnWeb},
        {"btnms", OutsideLink::btnms},
        {"btnTranslation", OutsideLink::btnTranslation},
    };
    for (const auto& [name, link] : buttons) {
        connect(findChild<QPushButton*>(QString::fromLatin1(name)), &QPushButton::clicked, this,
                [this, link = link] { openLink(link); });
    }
    // The label links react to a click anywhere on their text.
    for (const char* name : {"Label7", "dorvurl1"}) {
        findChild<QLabel*>(QString::fromLatin1(name))->installEventFilter(this);
    }
    m_lblrecflshng->installEventFilter(this);
}

// Runs once, from whichever comes first: finishStartUp, the Formatting page click or
// copyLogsToSelectedDrive.
void TfrmMain::loadDriveBox() {
    if (m_driveBoxLoaded) {
        return;
    }
    m_driveBoxLoaded = true;
    m_DriveBox->setDriveLayouts(m_platform.driveLayouts);
    {
        // As the form loads it: the stored properties are set before the handler is attached.
        const QSignalBlocker beforeTheHandler(m_DriveBox);
        // Only what may be formatted: never a fixed disk or a CD drive.
        m_DriveBox->setViewDrivesType(drives::kFormattableDrivesType.toByte());
        m_DriveBox->setDrive(QLatin1Char(kStoredDrive));
    }
    // Its handler is in place: select the stored drive once more, and tell the handler.
    m_DriveBox->Loaded();
    // Called directly because the OnChange for the stored drive was blocked.
    offerWholeStick();
}

// Called once from finishStartUp; each volume arrival or removal refreshes the drive list through
// UsbVolumeChange.
void TfrmMain::startDriveWatching() {
    m_usb =
        std::make_unique<drives::TUsbClass>(m_platform.notifications, m_platform.machineRegistry);
    m_usb->OnVolumeChange = [this](bool arrived, const std::string& drive) {
        UsbVolumeChange(arrived, drive);
    };
    // Parented to the window, so Qt deletes it with the window.
    m_pump = new drives::DeviceNotificationPump(m_platform.notifications, this);
}

// The base class handles the event first. Only the first paint counts: it starts a 0 ms timer, so
// finishStartUp runs once control is back in the event loop, not inside the paint.
bool TfrmMain::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Paint && !m_painted) {
        m_painted = true;
        // Right after this paint reaches the screen, not within it.
        if (!m_startedUp) {
            m_afterFirstPaint.start(0);
        }
    }
    return handled;
}

// Reachable from both the first paint and FormShow's fallback timer; the flag and the stop make
// the second arrival do nothing.
void TfrmMain::finishStartUp() {
    if (m_startedUp) {
        return;
    }
    m_startedUp = true;
    m_afterFirstPaint.stop();
    loadDriveBox();
    startDriveWatching();
    // The check lets the window's events run while it waits, and a close meanwhile must end
    // that wait.
    if (m_cbLanguage->currentIndex() == 1) {
        m_parts.services.OfferUpdateHungarian();
    } else if (m_cbLanguage->currentIndex() == 0) {
        m_parts.services.OfferUpdateEnglish();
    }
}

// Acts on mouse release only; the recommendations label reacts only while enabled. The event
// always continues to the base filter, so the labels still receive it.
bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const QString name = watched->objectName();
        if (name == QLatin1String("Label7")) {
            Label7Click();
        } else if (name == QLatin1String("dorvurl1")) {
            openLink(OutsideLink::dorvurl1);
        } else if (name == QLatin1String("lblrecflshng") && m_lblrecflshng->isEnabled()) {
            lblrecflshngClick();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Order matters: the config folder exists before the version is written, the languages are scanned
// before the box is filled, and the workflow exists before the buttons that call it are connected.
void TfrmMain::FormCreate() {
    m_config.EnsureConfigFolder();
    const std::string programFolder = ProgramFolder();
    m_logs.writeProgramLogHeader(FileVersionText());
    m_config.writeVersion(FileVersionText());
    showPage(TabSheet1);

    // The program folder's last character is taken as the separator, "/" when the folder is empty.
    // Example: "C:\Prog\" gives "C:\Prog\languages\".
    const std::string separator =
        programFolder.empty() ? "/" : programFolder.substr(programFolder.size() - 1);
    m_parts.languages.scanForLangFiles(programFolder + "languages" + separator, "*.lng");
    // Filled in scan order, so a box index equals the language index used by languageName and
    // languageId.
    for (int i = 0; i < m_parts.languages.languageCount(); ++i) {
        m_cbLanguage->addItem(ansiText(m_parts.languages.languageName(i)));
    }
    // Filling the box selects nothing; FormShow positions it after the settings are loaded.
    m_cbLanguage->setCurrentIndex(-1);

    // Only an English US or Hungarian system loads the system default language here; a failed load
    // is shown as an error box and start-up continues.
    const int systemLangId = m_osLang->langId();
    if (systemLangId == settings::kLangEnglishUs || systemLangId == settings::kLangHungarian) {
        try {
            m_parts.languages.setCurrentLanguageId(m_platform.systemLanguage.systemDefaultLangId());
        } catch (const settings::LanguageLoadError& error) {
            m_parts.dialogs.error(QString::fromLocal8Bit(error.what()));
        }
        m_FileSystem->setCurrentIndex(kFat32);
    }

    // The splash wait sleeps the GUI thread for splashWait before closing the splash, so nothing
    // is painted meanwhile.
    const settings::StartupChoices choices = m_config.readStartupChoices();
    m_lbllatime->setText(ansiText(choices.lastApply));
    m_cbSplash->setChecked(choices.splash);
    if (choices.splash) {
        std::this_thread::sleep_for(m_platform.splashWait);
        m_parts.services.closeSplash();
    }

    // The USB device watcher starts once the window is shown (finishStartUp): it reads every
    // drive, and the first paint waits for nothing that it does not show.

    m_formatCheckDisk = std::make_unique<engine::Tdorvformatcheckdisk>(engine::EnginePlatform{
        m_platform.fmifs, engineVolumes(), m_platform.clock, m_platform.codePages});
    // The workflow holds a reference to the engine created just above, and the window serves as
    // its formatter view.
    m_workflow = std::make_unique<app::FormatWorkflow>(
        app::WorkflowServices{*m_formatCheckDisk, m_platform.rights, m_config,
                              m_platform.config.profile, m_platform.clock, m_platform.codePages,
                              m_parts.languages, m_platform.driveIdentities, m_logs,
                              m_platform.capacityCheck, m_platform.monotonicClock,
                              m_platform.powerOff, &engineVolumes()},
        static_cast<app::FormatterView&>(*this));
    // Connected only now, since these handlers dereference m_workflow.
    connect(m_doFrmtDsk, &QPushButton::clicked, this, &TfrmMain::doFrmtDskClick);
    connect(m_doAbort, &QPushButton::clicked, this, [this] { m_workflow->doAbortClick(); });
    for (QPushButton* conclusion : {m_btnConclusion, m_btnAbortConclusion}) {
        connect(conclusion, &QPushButton::clicked, this,
                [this] { m_workflow->btnConclusionClick(); });
    }
    connect(m_btnSafelyRemove, &QPushButton::clicked, this,
            [this] { m_workflow->btnSafelyRemoveClick(); });
    // Each tick is forwarded to the workflow.
    connect(m_Timer1, &QTimer::timeout, this, &TfrmMain::Timer1Timer);
    m_Timer1->start();

    showPage(TabSheet1);
    setNavStyle(NavItem::Start, true);
    app::deleteStaleFiles(m_platform.config.folders, m_platform.location, m_platform.localFiles);
    m_config.WriteRegistryRecord(FileVersionText());
    // The FAT32 default is applied again only when the box shows one of the first two languages.
    if (m_cbLanguage->currentIndex() == 1 || m_cbLanguage->currentIndex() == 0) {
        m_FileSystem->setCurrentIndex(kFat32);
    }
}

// The flag limits FormShow to the first show; later shows, such as after a restore, do not repeat
// it.
void TfrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// Clears the log folder on each first show, then loads the settings, which may pick the language
// and file system; the language box falls back to the current language only if still unselected.
void TfrmMain::FormShow() {
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Calvora"));
    setWindowTitle(QStringLiteral("Calvora"));
    m_lblrecflshng->setFlashing(true);
    m_logs.ClearLogFolder();
    m_config.LoadSettings();
    if (m_cbLanguage->currentIndex() < 0) {
        m_cbLanguage->setCurrentIndex(
            m_parts.languages.indexOfLanguageId(m_parts.languages.currentLanguageId()));
    }
    if (m_FileSystem->currentIndex() < 0) {
        m_FileSystem->setCurrentIndex(kFat32);
    }
    // A Hungarian system hides the direct donation button and the Donate navigation item;
    // otherwise the button is shown.
    if (hungarianSystem()) {
        m_btndirect->setVisible(false);
        navItem(NavItem::Donate)->setVisible(false);
    } else {
        m_btndirect->setVisible(true);
    }
    const QString version = QString::fromStdString(FileVersionText());
    m_lblpanTopVer->setCaption(version);
    m_lblpanTopVer->adjustSize();
    m_lblver->setText(aboutVersionText(version));
    m_parts.services.showRecommendation();
    // The drives, the watcher and the update offer come once the window has been painted, or
    // after a moment where no paint comes (a window never exposed).
    m_afterFirstPaint.start(kLongestWaitForTheFirstPaint);
}

// While a run is going, the close is ignored and remembered, and doFrmtDskClick closes the window
// once the run's call returns. After terminate, m_exitConfirmed skips FormClose because the Exit
// item already saved the settings and copied the logs.
void TfrmMain::closeEvent(QCloseEvent* event) {
    if (m_workflow && m_workflow->running()) {
        // A format stopped half-way leaves the stick unusable, and a vanished window makes the
        // user pull it: the window stays, says so, and closes when the run has ended.
        m_closeAfterRun = true;
        paintAsFailure(m_lblprogress, true);
        showProgressLine(constant("sThewindowcloseswhentheformatisdone"));
        event->ignore();
        return;
    }
    if (!m_exitConfirmed) {
        FormClose();
    }
    event->accept();
}

// A close requested while the run was going is acted on once the call returns, when running() no
// longer holds.
void TfrmMain::doFrmtDskClick() {
    m_workflow->doFrmtDskClick();
    if (m_closeAfterRun) {
        m_closeAfterRun = false;
        close();
    }
}

void TfrmMain::FormClose() {
    copyLogsToSelectedDrive();
    m_config.SaveSettings();
}

// The workflow goes first, then the engine it refers to, then the USB watcher.
void TfrmMain::FormDestroy() {
    m_workflow.reset();
    m_formatCheckDisk.reset();
    m_usb.reset();
}

// Loads the drive box if the window closed before start-up finished, so the stored drive is the
// one selected.
void TfrmMain::copyLogsToSelectedDrive() {
    loadDriveBox();  // closed before it was shown: the logs still go to the stored drive
    // The drive the logs belong on is gone, and the next one selected is another's.
    if (m_DriveBox->currentIndex() < 0 || (m_workflow && m_workflow->driveRemoved())) {
        return;
    }
    m_logs.CopyLogsToDrive(m_platform.driveRoots, driveLetter());
}

// The flag is set before close so closeEvent skips FormClose; then the event loop is told to exit
// with 0.
void TfrmMain::terminate() {
    m_exitConfirmed = true;
    close();
    QCoreApplication::exit(0);
}

// Any item past index 0 turns automatic updating on; index 0 leaves it as it was.
void TfrmMain::DriveBoxChange() {
    if (m_DriveBox->currentIndex() > 0) {
        m_DriveBox->setAutoUpdate(true);
    }
    offerWholeStick();
}

// The arrival flag and drive name are unused: every change rereads the whole list.
void TfrmMain::UsbVolumeChange(bool, const std::string&) {
    m_DriveBox->UpdateDrives();
    m_DriveBox->repaint();
    offerWholeStick();
}

// A stick counts as odd when the drive box reports a non-empty layout description for its letter.
bool TfrmMain::selectedStickIsOdd() const {
    return m_DriveBox->currentIndex() >= 0 && !m_DriveBox->oddLayout(driveLetter()).empty();
}

// Example: ticked for E then F selected: the box is unticked, its toggled handler resets
// m_wholeStickLetter to 0, and the option shows only if F is odd too.
void TfrmMain::offerWholeStick() {
    const bool odd = selectedStickIsOdd();
    if (!odd || driveLetter() != m_wholeStickLetter) {
        // A choice made for another stick is not carried over to this one.
        m_optWholeStick->setChecked(false);
    }
    m_optWholeStick->setVisible(odd);
}

QString TfrmMain::aboutVersionText(const QString& fileVersion) {
    return fileVersion + QStringLiteral(" (10.06.2014)");
}

// Navigation ------------------------------------------------------------------------------

int TfrmMain::activePage() const {
    return m_PageControl->currentIndex();
}

// m_items is indexed by the enum's value, so NavItem's order has to match the item array.
TGroupBarItem* TfrmMain::navItem(NavItem item) const {
    return m_items[static_cast<int>(item)];
}

void TfrmMain::setNavStyle(NavItem item, bool bold) {
    navItem(item)->setBold(bold);
}

// Items not listed keep their current style; the Exit and License items are never reset here.
void TfrmMain::navigate(int page, NavItem bold, std::initializer_list<NavItem> normal) {
    showPage(page);
    setNavStyle(bold, true);
    for (NavItem item : normal) {
        setNavStyle(item, false);
    }
}

void TfrmMain::startRecommendationFlash() {
    m_lblrecflshng->setFlashing(true);
    m_lblrecflshng->setEnabled(true);
}

void TfrmMain::RzGroup1Items0Click() {
    navigate(
        TabSheet1, NavItem::Start,
        {NavItem::Formatting, NavItem::Settings, NavItem::Donate, NavItem::Help, NavItem::About});
    startRecommendationFlash();
}

void TfrmMain::RzGroup2Items0Click() {
    loadDriveBox();  // the page never shows the box before its stored drive is applied
    navigate(TabSheet2, NavItem::Formatting,
             {NavItem::Start, NavItem::Settings, NavItem::Donate, NavItem::Help});
    m_btnConclusion->setVisible(false);
    m_parts.services.closeRecommendation();
    startRecommendationFlash();
}

void TfrmMain::RzGroup3Items0Click() {
    navigate(TabSheet6, NavItem::Settings,
             {NavItem::Start, NavItem::Formatting, NavItem::Donate, NavItem::Help, NavItem::About});
    startRecommendationFlash();
    // startRecommendationFlash enables the label, and these two lines turn it off again, so the
    // Settings page leaves it still and disabled.
    m_lblrecflshng->setFlashing(false);
    m_lblrecflshng->setEnabled(false);
}

void TfrmMain::RzGroup4Items0Click() {
    navigate(TabSheet8, NavItem::Donate,
             {NavItem::Start, NavItem::Formatting, NavItem::Settings, NavItem::Help});
    m_btndirect->setVisible(!hungarianSystem());
    startRecommendationFlash();
}

void TfrmMain::RzGroup4Items1Click() {
    navigate(
        TabSheet11, NavItem::Help,
        {NavItem::Start, NavItem::Formatting, NavItem::Settings, NavItem::Donate, NavItem::About});
    startRecommendationFlash();
}

void TfrmMain::RzGroup4Items2Click() {
    navigate(
        TabSheet7, NavItem::About,
        {NavItem::Start, NavItem::Formatting, NavItem::Settings, NavItem::Donate, NavItem::Help});
    startRecommendationFlash();
}

// Settings are saved and logs copied before the question, so they happen even when the user stays;
// on "No" the Exit item loses its bold style again.
void TfrmMain::RzGroup5Items0Click() {
    for (NavItem item : {NavItem::Start, NavItem::Formatting, NavItem::Settings, NavItem::Donate,
                         NavItem::Help, NavItem::About}) {
        setNavStyle(item, false);
    }
    setNavStyle(NavItem::Exit, true);
    m_config.SaveSettings();
    copyLogsToSelectedDrive();
    if (m_parts.dialogs.question(constant("SApplicationName"), constant("SDlgTitle_About"))) {
        terminate();
    } else {
        setNavStyle(NavItem::Exit, false);
    }
}

// Other controls --------------------------------------------------------------------------

void TfrmMain::cbSkinClick() {
    m_skin->setActive(m_cbSkin->isChecked());
}

void TfrmMain::btndirectClick() {
    m_parts.dialogs.information(constant("sDonate"));
}

void TfrmMain::Label7Click() {
    showPage(TabSheet13);
}

void TfrmMain::lblrecflshngClick() {
    showPage(TabSheet9);
    m_lblrecflshng->setFlashing(false);
}

// Navigation styles are cleared only when the update check went ahead.
void TfrmMain::updateimgClick() {
    if (!m_parts.services.updateimgClick()) {
        return;  // no connection: the check ended at the warning
    }
    for (NavItem item : {NavItem::Start, NavItem::Formatting, NavItem::Settings, NavItem::Donate,
                         NavItem::Help, NavItem::License, NavItem::Exit}) {
        setNavStyle(item, false);
    }
}

// The config hears of the pick first; an index of -1 stops there. A failed language load shows an
// error box, and the file system returns to FAT32 on every pick.
void TfrmMain::cbLanguageChange() {
    m_config.cbLanguageClick();
    const int index = m_cbLanguage->currentIndex();
    if (index < 0) {
        return;
    }
    try {
        m_parts.languages.setCurrentLanguageId(m_parts.languages.languageId(index));
    } catch (const settings::LanguageLoadError& error) {
        m_parts.dialogs.error(QString::fromLocal8Bit(error.what()));
    }
    m_FileSystem->setCurrentIndex(kFat32);
}

// Both config handlers run on each pick, in this order.
void TfrmMain::FileSystemPicked() {
    m_config.FileSystemClick();
    m_config.FileSystemChange();
}

void TfrmMain::Timer1Timer() {
    m_workflow->Timer1Timer();
}

void TfrmMain::btnOkClick() {
    m_config.btnOkClick();
}

void TfrmMain::openLink(OutsideLink link) {
    m_parts.services.openLink(link, languageIndex());
}

// Compares the system language's hex id text with the constant as a string.
bool TfrmMain::hungarianSystem() const {
    return m_osLang->langIdHex() == QLatin1String(kHungarianLangIdHex);
}

int TfrmMain::languageIndex() const {
    return m_cbLanguage->currentIndex();
}

// The constant's text is decoded through the language manager and its CR LF line breaks turned
// into LF.
QString TfrmMain::constant(std::string_view name) const {
    return ansiText(m_parts.languages.constantText(name));
}

QString TfrmMain::ansiText(std::string_view text) const {
    return fromUtf16(m_parts.languages.decodeText(text))
        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// SettingsView ----------------------------------------------------------------------------

bool TfrmMain::cbSplash() const {
    return m_cbSplash->isChecked();
}
bool TfrmMain::cbLicRun() const {
    return m_cbLicRun->isChecked();
}
bool TfrmMain::cbLogFile() const {
    return m_cbLogFile->isChecked();
}
bool TfrmMain::cbSkin() const {
    return m_cbSkin->isChecked();
}
bool TfrmMain::cbdellastapply() const {
    return m_cbdellastapply->isChecked();
}
void TfrmMain::setCbLicRun(bool checked) {
    m_cbLicRun->setChecked(checked);
}
void TfrmMain::setCbLogFile(bool checked) {
    m_cbLogFile->setChecked(checked);
}
// setChecked emits no clicked signal, so the skin is applied here directly.
void TfrmMain::setCbSkin(bool checked) {
    m_cbSkin->setChecked(checked);
    cbSkinClick();
}
void TfrmMain::setCheckBoxLicense(bool checked) {
    m_parts.services.setCheckBoxLicense(checked);
}
// Enabled only when asked for and when the platform offers compression.
void TfrmMain::setCompressionEnabled(bool enabled) {
    m_optEnableCompression->setEnabled(enabled && m_platform.compressionAvailable);
}
void TfrmMain::showLicenseAgreement() {
    m_parts.services.showLicenseAgreement();
}
void TfrmMain::showInformation(std::string_view text) {
    m_parts.dialogs.information(ansiText(text));
}
void TfrmMain::showError(std::string_view text) {
    m_parts.dialogs.error(ansiText(text));
}
void TfrmMain::enableNavigation() {
    m_GBarMenu->setEnabled(true);
    startRecommendationFlash();
    m_updateimg->setEnabled(true);
}
void TfrmMain::closeMainWindow() {
    close();
}

// FormatterView ---------------------------------------------------------------------------

int TfrmMain::driveItemIndex() const {
    return m_DriveBox->currentIndex();
}
// The drive box's letter as a Latin-1 char; a character outside Latin-1 becomes 0.
char TfrmMain::driveLetter() const {
    return m_DriveBox->Drive().toLatin1();
}
void TfrmMain::setDriveAutoUpdate(bool on) {
    m_DriveBox->setAutoUpdate(on);
}
std::u16string TfrmMain::volumeLabelText() const {
    return toUtf16(m_VolumeLabel->text());
}
void TfrmMain::focusVolumeLabel() {
    m_VolumeLabel->setFocus();
}
int TfrmMain::fileSystemIndex() const {
    return m_FileSystem->currentIndex();
}
bool TfrmMain::quickFormatChecked() const {
    return m_OptQuickFmt->isChecked();
}
bool TfrmMain::wholeStickChecked() const {
    // Only for the stick it was ticked for, and only while that one still has the odd layout.
    return !m_optWholeStick->isHidden() && m_optWholeStick->isChecked() &&
           driveLetter() == m_wholeStickLetter && selectedStickIsOdd();
}

bool TfrmMain::compressionChecked() const {
    return m_optEnableCompression->isChecked();
}
// With no capacity check in the platform the option counts as unticked whatever the box shows.
bool TfrmMain::capacityCheckChecked() const {
    return m_platform.capacityCheck != nullptr && m_optCheckCapacity->isChecked();
}
void TfrmMain::setFormatDiskEnabled(bool enabled) {
    m_doFrmtDsk->setEnabled(enabled);
}
void TfrmMain::setAbortEnabled(bool enabled) {
    m_doAbort->setEnabled(enabled);
}
void TfrmMain::setNavigationEnabled(bool enabled) {
    m_panLeft->setEnabled(enabled);
}
void TfrmMain::setRecommendationsFlashing(bool on) {
    m_lblrecflshng->setFlashing(on);
}
void TfrmMain::setRecommendationsEnabled(bool enabled) {
    m_lblrecflshng->setEnabled(enabled);
}
void TfrmMain::setProgressPosition(int percent) {
    m_PBar->setValue(percent);
}
void TfrmMain::setPercentText(const std::u16string& text) {
    m_lblpercent->setCaption(fromUtf16(text));
    m_lblpercent->adjustSize();
}
void TfrmMain::setProgressText(const std::u16string& text, bool failure) {
    paintAsFailure(m_lblprogress, failure);
    showProgressLine(fromUtf16(text));
}
// Room is the page width less the margin and the label's left edge. Example: page 500 px, label at
// x 20, margin 12 gives 468 px. The full text goes into the tooltip only when it was cut.
void TfrmMain::showProgressLine(const QString& text) {
    // One line between the bar and the buttons, inside the page: a longer reason is cut there
    // and whole in the hint (and on the Finish page, which wraps it).
    const QWidget* page = m_lblprogress->parentWidget();
    const int room = page->width() - kPageMargin - m_lblprogress->x();
    const QString shown = m_lblprogress->fontMetrics().elidedText(text, Qt::ElideRight, room);
    m_lblprogress->setCaption(shown);
    m_lblprogress->setToolTip(shown == text ? QString() : text);
    m_lblprogress->adjustSize();
}
// Sets the label's paint role, then reapplies the paints for the current skin state.
void TfrmMain::paintAsFailure(QWidget* label, bool failure) {
    setPaints(label, failure ? Paint::Error : Paint::Text);
    applyPaints(*this, *label, m_skin->Active());
}
void TfrmMain::setEstimateText(const std::u16string& text) {
    // The notice that the window closes after the run stays until it does.
    if (m_closeAfterRun) {
        return;
    }
    // Not red: the speed is no failure.
    paintAsFailure(m_lblprogress, false);
    // Empty text shows two spaces rather than an empty caption.
    showProgressLine(text.empty() ? QStringLiteral("  ") : fromUtf16(text));
}
int TfrmMain::activePageIndex() const {
    return activePage();
}
void TfrmMain::showPage(int index) {
    m_PageControl->setCurrentIndex(index);
}
void TfrmMain::setConclusionVisible(bool visible) {
    m_btnConclusion->setVisible(visible);
}
void TfrmMain::setAbortConclusionVisible(bool visible) {
    m_btnAbortConclusion->setVisible(visible);
}
// The same notice goes on both the Finish and Aborting pages. Empty text shows the wait notice
// instead. The notice is at least 44 px high, and the animation sits 5 px below it but never above
// 96: a notice bottom of 120 puts it at 125, one of 60 leaves it at 96.
void TfrmMain::setRunEndNotice(const std::u16string& text, bool failure) {
    TWaitAnimation* const animations[] = {m_RxGIFAnimator1, m_RxGIFAnimator2};
    for (int page = 0; page < 2; ++page) {
        QLabel* notice = m_runEndNotices[page];
        m_runWaitNotices[page]->setVisible(text.empty());
        notice->setVisible(!text.empty());
        notice->setText(boxText(text));
        paintAsFailure(notice, failure);
        // A long reason takes the lines it needs; the animation below it makes room.
        notice->setFixedHeight(std::max(kRunEndHeight, notice->heightForWidth(notice->width())));
        animations[page]->move(animations[page]->x(),
                               std::max(kAnimationTop, notice->geometry().bottom() + 5));
    }
}
void TfrmMain::setSafelyRemoveOffered(bool offered) {
    m_btnSafelyRemove->setVisible(offered);
}
TWaitAnimation* TfrmMain::animation(WaitingAnimation which) const {
    // Finish maps to the first animator; every other value maps to the second.
    return which == WaitingAnimation::Finish ? m_RxGIFAnimator1 : m_RxGIFAnimator2;
}
void TfrmMain::startAnimation(WaitingAnimation which) {
    animation(which)->setAnimate(true);
}
void TfrmMain::stopAnimation(WaitingAnimation which) {
    animation(which)->setAnimate(false);
}
void TfrmMain::setAnimationVisible(WaitingAnimation which, bool visible) {
    animation(which)->setVisible(visible);
}
// The counter is reset with the memo so appendReportLine and reportLines know it is empty.
void TfrmMain::clearReport() {
    m_parts.frmInfo.Log()->clear();
    m_reportLines = 0;
}
void TfrmMain::appendReportLine(const std::u16string& line) {
    // An empty memo is one empty block, so the first line replaces it.
    if (m_reportLines == 0) {
        m_parts.frmInfo.Log()->setPlainText(fromUtf16(line));
    } else {
        m_parts.frmInfo.Log()->appendPlainText(fromUtf16(line));
    }
    ++m_reportLines;
}
// Splits the memo text on '\n', so "a" and "b" added as two lines come back as two; a line that
// held a line break comes back as several. With no lines added, the memo's single empty block
// yields an empty vector.
std::vector<std::u16string> TfrmMain::reportLines() const {
    std::vector<std::u16string> lines;
    if (m_reportLines == 0) {
        return lines;
    }
    for (const QString& line : m_parts.frmInfo.Log()->toPlainText().split(QLatin1Char('\n'))) {
        lines.push_back(toUtf16(line));
    }
    return lines;
}
void TfrmMain::clearLogMemo() {
    m_Log->clear();
}
void TfrmMain::loadLogMemo(const std::u16string& text) {
    m_Log->setPlainText(fromUtf16(text));
}
int TfrmMain::timerInterval() const {
    return m_Timer1->interval();
}
void TfrmMain::setTimerInterval(int milliseconds) {
    m_Timer1->setInterval(milliseconds);
}
// Boxes get their text with CR LF turned into LF.
bool TfrmMain::warningBox(const std::u16string& text) {
    return m_parts.dialogs.warning(boxText(text));
}
bool TfrmMain::informationBox(const std::u16string& text) {
    return m_parts.dialogs.information(boxText(text));
}
bool TfrmMain::questionBox(const std::u16string& text, const std::u16string& caption) {
    return m_parts.dialogs.question(boxText(text), boxText(caption));
}
void TfrmMain::errorBox(const std::u16string& text) {
    m_parts.dialogs.error(boxText(text));
}
void TfrmMain::beep() {
    m_parts.dialogs.beep();
}
// Lets pending events run during long work, so a close request can arrive and reach closeEvent in
// the middle of a run.
void TfrmMain::processPendingEvents() {
    QCoreApplication::processEvents();
}
void TfrmMain::terminateApplication() {
    terminate();
}
// Sent only when a notice service exists and the window is not the active one.
void TfrmMain::announceRunEnd(const std::u16string& summary, const std::u16string& body) {
    if (m_platform.notices != nullptr && !isActiveWindow()) {
        m_platform.notices->notify(fromUtf16(summary), fromUtf16(body));
    }
}

}  // namespace calvora::window
