// The main window's form description: bars, navigation and pages with their designer names.
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTimer>

#include "controls/dorvflashinglabel.h"
#include "controls/dorvlabel.h"
#include "drives/Tdorvdrivescombox.h"
#include "form_helpers.h"
#include "window/TfrmMain.h"
#include "window/group_bar.h"
#include "window/pictures.h"
#include "window/wait_animation.h"
#include "window/window_paints.h"

namespace calvora::window {

using namespace form;
using controls::Tdorvlabel;

namespace {

// Band sizes in pixels. The top bar is 50 high, the bottom bar 41 and the navigation column 161
// wide. The left and client panels share the band between the two bars, and the client panel takes
// the width left over after the 161 px column.
constexpr int kTopHeight = 50;
constexpr int kBottomHeight = 41;
constexpr int kLeftWidth = 161;
// The drive the form selects when it is listed.

QString lines(std::initializer_list<const char*> parts) {
    // Joins the parts with one newline between each and none at the end, so every part starts a
    // new line of the caption. For example, {"a", "b"} gives "a\nb", and an empty list gives an
    // empty string.
    QStringList list;
    for (const char* part : parts) {
        list << QString::fromUtf8(part);
    }
    return list.join(QLatin1Char('\n'));
}

}  // namespace

// Sets the window's size and font, lays out the four panels, then fills them. The fill steps place
// children into m_panTop, m_panBottom, m_panLeft and m_panClient and read their rects, so those
// panels must exist before the build calls run.
void TfrmMain::buildWindow() {
    setObjectName(QStringLiteral("frmMain"));
    // Only a title, a system menu and a close button are requested, together with the fixed-size
    // dialog hint.
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The fixed size keeps every absolute geometry below valid, because nothing here re-lays out
    // on resize.
    setFixedSize(kClientWidth, kClientHeight);
    QFont face(QStringLiteral("Tahoma"));
    // The families are tried in order, so the second is used where the first is not installed.
    // Children that set no font of their own inherit this one.
    face.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    face.setPointSize(8);
    setFont(face);

    m_panTop = place<QWidget>(this, "panTop", {0, 0, kClientWidth, kTopHeight});
    m_panBottom = place<QWidget>(this, "panBottom",
                                 {0, kClientHeight - kBottomHeight, kClientWidth, kBottomHeight});
    // Height of the middle band: the client height minus 50 and 41, shared by the left and client
    // panels.
    const int middle = kClientHeight - kTopHeight - kBottomHeight;
    m_panLeft = place<QWidget>(this, "panLeft", {0, kTopHeight, kLeftWidth, middle});
    m_panClient = place<QWidget>(this, "panClient",
                                 {kLeftWidth, kTopHeight, kClientWidth - kLeftWidth, middle});
    // buildGroupBar fills m_items, which the end of that same method already reads. buildPages
    // creates m_PageControl before any page is added to it.
    buildTopBar();
    buildBottomBar();
    buildGroupBar();
    buildPages();

    // Components without a window of their own.
    m_Timer1 = new QTimer(this);
    // 30000 ms is 30 seconds. The timer is only created here and is not started.
    m_Timer1->setObjectName(QStringLiteral("Timer1"));
    m_Timer1->setInterval(30000);
    // Bare objects that carry only an object name. They are parented to the window, so they are
    // deleted with it.
    for (const char* name : {"WebUpdate1", "SkinData1"}) {
        (new QObject(this))->setObjectName(QString::fromLatin1(name));
    }
}

void TfrmMain::buildTopBar() {
    // The background is created first. Qt stacks later siblings above earlier ones, so the banner,
    // labels and image placed after it all stay visible on top of it.
    auto* background = place<QLabel>(m_panTop, "imgpanTop", m_panTop->rect());
    // The background picture is requested at the panel's own size, 50 px high and the full client
    // width.
    background->setPixmap(picture(QStringLiteral("top_background"), m_panTop->size()));
    place<QLabel>(m_panTop, "Image1", {8, 5, 190, 40})
        ->setPixmap(picture(QStringLiteral("banner")));

    // The label's font is replaced after it is placed, so adjustSize below is needed to refit its
    // size to the 13-point bold text.
    m_lblpanTopVer = shadowLabel(m_panTop, "lblpanTopVer", QStringLiteral("1.1"), 152, 21);
    m_lblpanTopVer->setFont(
        faceOf(this, 13, true,
               {QStringLiteral("Monotype Corsiva"), QStringLiteral("URW Chancery L"),
                QStringLiteral("DejaVu Serif")}));
    setPaints(m_lblpanTopVer, Paint::VersionText, Paint::VersionShadow);
    m_lblpanTopVer->adjustSize();

    // Right-aligned so the caption ends at 392, six pixels before the time label that starts at
    // 398.
    auto* lbllatop =
        place<QLabel>(m_panTop, "lbllatop", {250, 18, 142, 14}, QStringLiteral("Last used:"));
    lbllatop->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_lbllatime = place<QLabel>(m_panTop, "lbllatime", {398, 18, 122, 14});
    for (QLabel* label : {lbllatop, m_lbllatime}) {
        setPaints(label, Paint::BannerText);
    }
    // A 32 px image at y=9 is centred in the 50 px bar: 9 + 32 + 9 = 50.
    auto* update = place<TClickImage>(m_panTop, "updateimg", {528, 9, 32, 32},
                                      picture(QStringLiteral("update")));
    update->setToolTip(QStringLiteral("Check for update ..."));
    m_updateimg = update;
}

void TfrmMain::buildBottomBar() {
    setPaints(m_panBottom, Paint::None, Paint::BottomGround);
    // A one-pixel rule along the top edge of the bottom bar, at y=0, separates the bar from the
    // panels above it.
    auto* rule = new TRule(false, m_panBottom);
    rule->setGeometry(0, 0, kClientWidth, 1);
    setPaints(rule, Paint::BottomRule);

    // A 17 px label at y=12 is centred in the 41 px bar: 12 + 17 + 12 = 41.
    m_lblrecflshng = place<controls::Tdorvflashinglabel>(
        m_panBottom, "lblrecflshng", {14, 12, 160, 17}, QStringLiteral("Recommendations"));
    m_lblrecflshng->setCursor(Qt::PointingHandCursor);
    m_lblrecflshng->setFont(faceOf(this, 11, true,
                                   {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                                    QStringLiteral("DejaVu Sans")}));
    // Its flash colour is the RecommendationFlash paint.
    setPaints(m_lblrecflshng, Paint::RecommendationText, Paint::BottomGround);
    // The step count and interval are set before flashing is switched off, so the flash already
    // has its settings whenever it is turned on.
    m_lblrecflshng->setSteps(20);
    m_lblrecflshng->setInterval(50);
    m_lblrecflshng->setFlashing(false);

    // Room for the caption in other languages too ("Tetszik").
    place<TClickImage>(m_panBottom, "Image2", {490, 9, 24, 24}, picture(QStringLiteral("like")));
    // The caption starts at 518, four pixels right of the 24 px image that ends at 514.
    auto* like = place<QLabel>(m_panBottom, "lbllike", {518, 13, 48, 16}, QStringLiteral("Like"));
    // The bold font is derived from the application's default font, not from the family set on
    // this window with setFont.
    QFont bold = QApplication::font();
    bold.setBold(true);
    like->setFont(bold);
    setPaints(like, Paint::Title);
}

void TfrmMain::buildGroupBar() {
    // The group bar fills the whole navigation column.
    m_GBarMenu = place<TGroupBar>(m_panLeft, "GBarMenu", m_panLeft->rect());
    struct ItemRow {
        NavItem item;
        const char* group;
        const char* name;
        const char* caption;
        Paint color;
        const char* icon;
    };
    // Each item names its group by that group's designer name. The loop below matches items to
    // groups only through this string, so a row whose group name matches no group is never added.
    const ItemRow rows[] = {
        {NavItem::Start, "RzGroup1", "RzGroup1Items0", "Start", Paint::NavItem, "nav_start"},
        {NavItem::Formatting, "RzGroup2", "RzGroup2Items0", "Formatting", Paint::NavItem,
         "nav_format"},
        {NavItem::Settings, "RzGroup3", "RzGroup3Items0", "Settings", Paint::NavItem,
         "nav_settings"},
        {NavItem::Donate, "RzGroup4", "RzGroup4Items0", "Donate", Paint::DonateItem, "nav_donate"},
        {NavItem::Help, "RzGroup4", "RzGroup4Items1", "Help", Paint::NavItem, "nav_help"},
        {NavItem::License, "RzGroup4", "RzGroup4Items2", "License", Paint::NavItem, "nav_license"},
        {NavItem::About, "RzGroup4", "RzGroup4Items3", "About", Paint::NavItem, "nav_about"},
        {NavItem::Exit, "RzGroup5", "RzGroup5Items0", "Exit", Paint::NavItem, "nav_exit"},
    };
    struct GroupRow {
        const char* name;
        const char* caption;
        const char* icon;
    };
    const GroupRow groups[] = {{"RzGroup1", "Start", "nav_start"},
                               {"RzGroup2", "Actions", "nav_format"},
                               {"RzGroup3", "Settings", "nav_settings"},
                               {"RzGroup4", "Help", "nav_help"},
                               {"RzGroup5", "Exit", "nav_exit"}};
    // Groups are added in table order. For each group, every row is scanned, so the items inside a
    // group keep their row order. For example, RzGroup4 receives Donate, Help, License and About,
    // in that order.
    for (const GroupRow& g : groups) {
        TGroupBarGroup* group =
            m_GBarMenu->addGroup(QString::fromLatin1(g.name), QString::fromLatin1(g.caption),
                                 pictureIcon(QString::fromLatin1(g.icon)));
        for (const ItemRow& row : rows) {
            // qstrcmp compares the characters, not the pointers, so the match holds even when the
            // two literals are stored at different addresses.
            if (qstrcmp(row.group, g.name) == 0) {
                TGroupBarItem* item =
                    group->addItem(QString::fromLatin1(row.name), QString::fromLatin1(row.caption),
                                   pictureIcon(QString::fromLatin1(row.icon)));
                setPaints(item, row.color);
                // The item is recorded under the integer value of its NavItem, which is how
                // navItem(NavItem::License) below reaches it after the loop.
                m_items[static_cast<int>(row.item)] = item;
            }
        }
    }
    // The License entry exists but is hidden. Its page is still built in buildPages; it just has
    // no visible entry in the navigation.
    navItem(NavItem::License)->setVisible(false);
}

// The page is created without a parent. addWidget reparents it to the stacked widget, which then
// owns it. Its index in the stack is the number of pages added before it.
QWidget* TfrmMain::addPage(const char* name, const char* caption) {
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    page->setWindowTitle(QString::fromLatin1(caption));
    setPaints(page, Paint::None, Paint::PageGround);
    m_PageControl->addWidget(page);
    return page;
}

void TfrmMain::buildPages() {
    setPaints(m_panClient, Paint::None, Paint::ClientGround);
    // The page stack sits 6 px inside the client panel and is 397 x 302.
    m_PageControl = place<QStackedWidget>(m_panClient, "PageControl", {6, 6, 397, 302});
    // Each call appends one page, so this order fixes the stack indexes: Home 0, Formatter 1,
    // FormatInfo 2, Aborting 3, Finish 4, Setting 5, About 6, Donate 7, Recommendations 8, Help 9,
    // Translation 10, Log 11, License 12. Reordering the calls shifts the index of every later
    // page.
    buildHomePage();
    buildFormatterPage();
    buildFormatInfoPage();
    buildAbortingPage();
    buildFinishPage();
    buildSettingPage();
    buildAboutPage();
    buildDonatePage();
    buildRecommendationsPage();
    buildHelpPage();
    buildTranslationPage();
    // Pages of the form that no navigation shows.
    buildLogPage();
    buildLicensePage();
}

void TfrmMain::buildHomePage() {
    QWidget* page = addPage("TabSheet1", "Home");
    auto* lblW = place<Tdorvlabel>(page, "lblW", {12, 12, 373, 24});
    // With auto-size off, the caption keeps the fixed 373 x 24 box instead of resizing to its
    // text.
    lblW->setAutoSize(false);
    lblW->setCaption(QStringLiteral("Welcome to Calvora"));
    lblW->setFont(faceOf(this, 15, true,
                         {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                          QStringLiteral("DejaVu Sans")}));
    setPaints(lblW, Paint::Title, Paint::TitleShadow);
    auto* label1 = textLabel(
        page, "Label1",
        lines({"Calvora is a program to format a data medium connected to an USB port in a quick "
               "and simple way. ",
               "Supported file systems are FAT, FAT32, exFAT and NTFS. On NTFS optionally the "
               "compression can be activated."}),
        {12, 46, 373, 90});
    label1->setFont(faceOf(this, 11, true));
    setPaints(label1, Paint::Emphasis);
    // A 112 px logo at x=142 has its centre at 198, the middle of the 397 px page.
    auto* logo = place<QLabel>(page, "ImageLogo", {142, 156, 112, 112});
    logo->setPixmap(picture(QStringLiteral("logo")));
}

void TfrmMain::buildFormatterPage() {
    QWidget* page = addPage("TabSheet2", "Formatter");
    pageTitle(page, "lblformatting", QStringLiteral("Formatting"));

    sectionCaption(page, "Label2", QStringLiteral("Select drive"), 40);
    shadowLabel(page, "lbld", QStringLiteral("Device:"), 22, 66);
    // The drive list gets the platform's volume source and drive shell at construction.
    m_DriveBox = place<drives::Tdorvdrivescombox>(page, "DriveBox", {112, 61, 272, 24},
                                                  m_platform.volumes, m_platform.driveShell);
    // Its stored properties, which read every drive, are applied once the window is shown
    // (loadDriveBox).
    shadowLabel(page, "lblvl", QStringLiteral("Volume Label:"), 22, 96);
    // Ten capitals need no more; the check box beside it gets room for its longer captions.
    m_VolumeLabel = place<QLineEdit>(page, "VolumeLabel", {112, 92, 100, 22});
    m_VolumeLabel->setMaxLength(10);
    m_VolumeLabel->setToolTip(QStringLiteral("Max 10 Character "));
    // The check box starts hidden. It sits at x=218, just right of the 100 px edit field that ends
    // at 212.
    m_optWholeStick =
        checkBox(page, "optWholeStick", QStringLiteral("Use the whole stick"), {218, 94, 172, 18});
    m_optWholeStick->setToolTip(
        QStringLiteral("The stick holds a live-system image or several partitions: wipe all of "
                       "it and make it one empty drive"));
    m_optWholeStick->setVisible(false);

    sectionCaption(page, "Label3", QStringLiteral("Format options"), 124);
    shadowLabel(page, "lblfs", QStringLiteral("File System:"), 22, 150);
    m_FileSystem = place<QComboBox>(page, "FileSystem", {112, 146, 130, 22});
    // Indexes 0 to 2 are what config.ini has always stored; exFAT came after them.
    m_FileSystem->addItems({QStringLiteral("NTFS"), QStringLiteral("FAT"), QStringLiteral("FAT32"),
                            QStringLiteral("exFAT")});
    // An index of -1 leaves the box empty, so QComboBox reports currentIndex() -1 and an empty
    // currentText() until a stored or user choice sets it.
    m_FileSystem->setCurrentIndex(-1);
    m_OptQuickFmt =
        checkBox(page, "OptQuickFmt", QStringLiteral("Quick Format"), {254, 148, 136, 18});
    m_optEnableCompression = checkBox(page, "optEnableCompression",
                                      QStringLiteral("Enable Compression"), {112, 172, 272, 18});
    // Compression starts disabled.
    m_optEnableCompression->setEnabled(false);
    // Without ntfs-3g its hint (sCompressionneedsntfs3g) says why; set with the language.

    // With a full format the whole surface is checked; with Quick Format a probe of chosen
    // blocks is the check.
    m_optCheckCapacity =
        checkBox(page, "optCheckCapacity", QStringLiteral("Check for bad and fake capacity"),
                 {112, 190, 272, 18});
    m_optCheckCapacity->setToolTip(
        QStringLiteral("Before the format, finds drives that claim more than they hold. A full "
                       "format writes a test pattern over the whole drive and reads it back, "
                       "which also finds bad blocks and takes about three times as long; with "
                       "Quick Format, tagged blocks at chosen places are written and read back "
                       "in seconds."));
    // Shown only when the platform provides a capacity check. A null check leaves the option
    // hidden.
    m_optCheckCapacity->setVisible(m_platform.capacityCheck != nullptr);

    sectionCaption(page, "Label4", QStringLiteral("Progress"), 210);
    m_PBar = place<QProgressBar>(page, "PBar", {22, 230, 318, 16});
    // The 0 to 100 range matches the percentage shown in lblpercent, which starts at "0%".
    m_PBar->setRange(0, 100);
    m_PBar->setValue(0);
    m_PBar->setTextVisible(false);
    m_lblpercent = shadowLabel(page, "lblpercent", QStringLiteral("0%"), 348, 231);
    m_lblprogress = shadowLabel(page, "lblprogress", QStringLiteral("  "), 22, 250);
    // The progress line uses the Error paint, so any text written there appears in that colour.
    setPaints(m_lblprogress, Paint::Error);

    m_doFrmtDsk = button(page, "doFrmtDsk", QStringLiteral("Format Disk"), {150, 268, 136, 28});
    m_doFrmtDsk->setToolTip(QStringLiteral("Format the selected data medium"));
    m_doFrmtDsk->setDefault(true);
    m_doAbort = button(page, "doAbort", QStringLiteral("Abort"), {294, 268, 90, 28});
    m_doAbort->setToolTip(QStringLiteral("Abort the format"));
    m_doAbort->setEnabled(false);
}

void TfrmMain::buildFormatInfoPage() {
    QWidget* page = addPage("TabSheet3", "FormatInfo");
    pageTitle(page, "lblinfoTab", QStringLiteral("Information"));
    sectionCaption(page, "Label5", QStringLiteral("Report"), 40);
    // Read-only, so the report can be scrolled and selected but not edited.
    m_Log = place<QPlainTextEdit>(page, "Log", {12, 60, 373, 230});
    m_Log->setReadOnly(true);
    // The vertical bar is always shown, so the text width never changes. Otherwise, with wrapping
    // at widget width, a bar appearing would narrow the text area and re-wrap every line.
    m_Log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Its important lines (how a run ended, why it was refused) are long: they wrap.
    m_Log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Lines wrap at the widget's width, which leaves nothing to scroll sideways.
    m_Log->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_Log->setFont(faceOf(this, 11, false,
                          {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Courier New")}));
}

namespace {

// The Aborting and the Finish page: a title, the waiting notice, the waiting animation and the
// conclusion button, hidden until the timer shows it.
struct WaitingPage {
    TWaitAnimation* animation;
    QPushButton* conclusion;
    Tdorvlabel* notice;
    // The run-end label covers y 48 to 92, overlapping the notice at 52 to 70, and it starts
    // hidden.
    QLabel* runEnd;
};

// Both pages share this layout. Only the designer names and the title differ, so they are passed
// in. The returned pointers let each caller store its own parts: the Finish page uses slot 0 of
// the notice arrays and the Aborting page uses slot 1.
WaitingPage waitingPage(QWidget* page, const char* titleName, const QString& title,
                        const char* noticeName, const char* runEndName, const char* animationName,
                        const char* conclusionName) {
    pageTitle(page, titleName, title);
    auto* notice = place<Tdorvlabel>(page, noticeName, {12, 52, 373, 18});
    notice->setAutoSize(false);
    notice->setCaptionAlignment(Tdorvlabel::caCenter);
    notice->setCaption(QStringLiteral("Data in processing, please wait ..."));
    // Takes the notice's place when the run has ended; long reasons wrap.
    auto* runEnd = textLabel(page, runEndName, QString(), {12, 48, 373, 44});
    runEnd->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    runEnd->setVisible(false);
    // A 72 px animation at x=163 is centred on the 397 px page: 163 + 36 = 199.
    auto* animation = place<TWaitAnimation>(page, animationName, {163, 96, 72, 72});
    setPaints(animation, Paint::WaitingDots);
    auto* conclusion =
        button(page, conclusionName, QStringLiteral("<< Conclusion >>"), {124, 200, 150, 30});
    conclusion->setVisible(false);
    return {animation, conclusion, notice, runEnd};
}

}  // namespace

void TfrmMain::buildAbortingPage() {
    QWidget* page = addPage("TabSheet4", "Aborting");
    const WaitingPage parts = waitingPage(page, "lblaborting", QStringLiteral("Aborting"), "lblcu",
                                          "lblabortend", "RxGIFAnimator2", "btnAbortConclusion");
    // Only the Aborting page's notice gets this 11-point font. The Finish page's notice keeps the
    // window font.
    page->findChild<Tdorvlabel*>(QStringLiteral("lblcu"))
        ->setFont(
            faceOf(this, 11, false, {QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")}));
    m_RxGIFAnimator2 = parts.animation;
    m_btnAbortConclusion = parts.conclusion;
    // Slot 1 of both notice arrays belongs to the Aborting page. buildFinishPage fills slot 0.
    m_runWaitNotices[1] = parts.notice;
    m_runEndNotices[1] = parts.runEnd;
}

void TfrmMain::buildFinishPage() {
    QWidget* page = addPage("TabSheet5", "Finish");
    const WaitingPage parts =
        waitingPage(page, "lblfinish", QStringLiteral("Finish"), "lblfinishsuccess", "lblfinishend",
                    "RxGIFAnimator1", "btnConclusion");
    m_RxGIFAnimator1 = parts.animation;
    m_btnConclusion = parts.conclusion;
    m_runWaitNotices[0] = parts.notice;
    m_runEndNotices[0] = parts.runEnd;
    // Shown at once: the run is over, and the stick may be pulled as soon as it is off.
    m_btnSafelyRemove =
        button(page, "btnSafelyRemove", QStringLiteral("Safely remove"), {124, 240, 150, 30});
    // The button sits at y 240 to 270, just below the conclusion button at 200 to 230.
    m_btnSafelyRemove->setToolTip(
        QStringLiteral("Flush the data medium and power it off, so that it can be pulled"));
    m_btnSafelyRemove->setVisible(false);
}

void TfrmMain::buildSettingPage() {
    QWidget* page = addPage("TabSheet6", "Setting");
    pageTitle(page, "lblSetting", QStringLiteral("Settings             "));
    sectionCaption(page, "Label6", QStringLiteral("Select program language"), 40);
    shadowLabel(page, "lblpl", QStringLiteral("Language"), 22, 67);
    m_cbLanguage = place<QComboBox>(page, "cbLanguage", {100, 62, 196, 22});
    // The Ok button is not kept in a member. Only its object name identifies it.
    button(page, "btnOk", QStringLiteral("Ok"), {304, 61, 80, 24});

    // The four visible option rows sit at y 22, 47, 72 and 97, 25 px apart, inside a 128 px box.
    auto* options =
        place<QGroupBox>(page, "gbOptions", {12, 98, 373, 128}, QStringLiteral("Options"));
    m_cbSplash =
        checkBox(options, "cbSplash", QStringLiteral("Show Splash Screen"), {14, 22, 340, 20});
    m_cbLicRun =
        checkBox(options, "cbLicRun", QStringLiteral("Show License Agreement"), {14, 47, 340, 20});
    m_cbdellastapply =
        checkBox(options, "cbdellastapply", QStringLiteral("Do not display date of last use"),
                 {14, 72, 340, 20});
    m_cbSkin = checkBox(options, "cbSkin", QStringLiteral("Show Skin Theme"), {14, 97, 340, 20});
    m_cbLogFile =
        checkBox(options, "cbLogFile", QStringLiteral("Save Log  File"), {14, 97, 340, 20});
    m_cbLogFile->setVisible(false);

    linkLabel(page, "Label7", QStringLiteral("I would like to translate it!"), {12, 246, 250, 18});
}

void TfrmMain::buildAboutPage() {
    QWidget* page = addPage("TabSheet7", "About");
    pageTitle(page, "lblabout", QStringLiteral("About"));
    auto* name = place<QLabel>(page, "lblprogname", {22, 46, 200, 24}, QStringLiteral("Calvora"));
    name->setFont(faceOf(this, 18, true));
    setPaints(name, Paint::Title);
    struct Row {
        const char* captionName;
        const char* caption;
        const char* valueName;
        const char* value;
        int y;
    };
    // The Version value starts empty. Its label is kept in m_lblver below so that text can be set
    // on it later.
    const Row rows[] = {{"lblversion", "Version:", "lblver", "", 82},
                        {"lblAuthor", "Author:", "lblauthorname", "DORVANTE", 102}};
    // Each value label starts at x=92, right where the 70 px caption that starts at 22 ends.
    for (const Row& row : rows) {
        place<QLabel>(page, row.captionName, {22, row.y, 70, 16}, QString::fromLatin1(row.caption));
        auto* value = place<QLabel>(page, row.valueName, {92, row.y, 170, 16},
                                    QString::fromLatin1(row.value));
        value->setFont(faceOf(this, 11, true));
    }
    // findChild searches all descendants by default, so it finds the label the loop placed on the
    // page. It must come after the loop.
    m_lblver = findChild<QLabel*>(QStringLiteral("lblver"));
    textLabel(page, "lblco",
              QStringLiteral("Copyright \u00a9 2014-2026 DORVANTE. All rights reserved."),
              {22, 124, 250, 32});
    // lblco is found by the same kind of lookup, so this line must follow the textLabel call that
    // creates it.
    setPaints(findChild<QLabel*>(QStringLiteral("lblco")), Paint::Muted);
    auto* maker = place<TClickImage>(page, "dorvantelogo", {22, 170, 150, 40},
                                     picture(QStringLiteral("maker_logo")));
    maker->setToolTip(QStringLiteral("Visit the website ..."));
    auto* contact = linkLabel(page, "dorvurl1", QStringLiteral("Contact"), {22, 224, 120, 18});
    contact->setToolTip(QStringLiteral("Send of  email for me ..."));
    place<QLabel>(page, "ImageAboutLogo", {268, 52, 112, 112})
        ->setPixmap(picture(QStringLiteral("logo")));
}

void TfrmMain::buildDonatePage() {
    QWidget* page = addPage("TabSheet8", "Donate");
    pageTitle(page, "lbldonate", QStringLiteral("Donate"));
    place<QLabel>(page, "lblwelcomedonate", {12, 44, 373, 18},
                  QStringLiteral("Donations are welcome."))
        ->setFont(faceOf(this, 12, true));
    textLabel(page, "lblinfodonate",
              lines({"To ensure the further development of the program, ",
                     "please contribute a small sum."}),
              {12, 70, 373, 34});
    auto* thanks = place<Tdorvlabel>(page, "dorvlabel6", {12, 110, 373, 34});
    thanks->setAutoSize(false);
    setPaints(thanks, Paint::Title, Paint::HeadingShadow);
    thanks->setCaption(lines({"Do not hesitate to aid with your donation.",
                              "I will thank you for your kind support ..."}));
    // The three 96 px buttons sit at x 12, 116 and 220, with 8 px gaps. Only the Direct button is
    // kept in a member.
    button(page, "btnWeb", QStringLiteral("Web"), {12, 160, 96, 28});
    m_btndirect = button(page, "btndirect", QStringLiteral("Direct"), {116, 160, 96, 28});
    button(page, "btnDonate", QStringLiteral("PayPal"), {220, 160, 96, 28});
    sectionCaption(page, "lbldonatecontact", QStringLiteral("Contact"), 210);
    button(page, "btnms", QStringLiteral("Mail Send"), {12, 234, 110, 28});
}

void TfrmMain::buildRecommendationsPage() {
    QWidget* page = addPage("TabSheet9", "Recommendations");
    pageTitle(page, "lblrecommendation", QStringLiteral("Recommendations"));
    textLabel(page, "lblinforecommendation",
              QStringLiteral("Share this freebie with your family and friends ..."),
              {12, 46, 373, 18});
    struct Share {
        const char* name;
        const char* picture;
        const char* hint;
    };
    const Share shares[] = {{"Imagefacebook", "share_facebook", "Facebook"},
                            {"Imagemyspace", "share_myspace", "MySpace"},
                            {"Imagetwitter", "share_twitter", "Twitter"},
                            {"Imagelinkedin", "share_linkedin", "LinkedIn"}};
    // Images start at x=40 and step by 84, giving 40, 124, 208 and 292. The last one ends at 340.
    int x = 40;
    for (const Share& share : shares) {
        auto* image = place<TClickImage>(page, share.name, {x, 92, 48, 48},
                                         picture(QString::fromLatin1(share.picture), {48, 48}));
        image->setToolTip(QString::fromLatin1(share.hint));
        // Each 80 px caption starts 16 px left of its image, so the caption's centre, x + 24,
        // lines up with the 48 px image's centre.
        auto* caption =
            place<QLabel>(page, "", {x - 16, 146, 80, 16}, QString::fromLatin1(share.hint));
        caption->setAlignment(Qt::AlignHCenter);
        setPaints(caption, Paint::Muted);
        x += 84;
    }
}

void TfrmMain::buildHelpPage() {
    QWidget* page = addPage("TabSheet11", "Help");
    pageTitle(page, "lblhelp", QStringLiteral("Help"));
    struct Row {
        const char* headingName;
        const char* heading;
        const char* textName;
        const char* text;
    };
    const Row rows[] = {
        {"lblhome", "Home", "dorvlabel1", "Information about the program."},
        {"dorvlabel2", "Actions", "dorvlabel3",
         "He selected format of  usb data medium according to settings."},
        {"dorvlabel4", "Settings", "dorvlabel5", "Language and other facilities."},
        {"Label11", "Help", "Label12",
         "Supporting the program development.\nInformation about the  program."},
        {"Label13", "Exit", "Label14", "Close application."},
    };
    // Rows start at y=42. Each row moves y down by its text's height plus 11.
    int y = 42;
    for (const Row& row : rows) {
        auto* heading = shadowLabel(page, row.headingName, QString::fromLatin1(row.heading), 22, y);
        heading->setFont(faceOf(this, 11, true));
        setPaints(heading, Paint::Title, Paint::HeadingShadow);
        // The heading's font changes after it is placed, so adjustSize refits the label to the
        // bold text.
        heading->adjustSize();
        // The texts wrap: the longest does not fit one line of the page.
        auto* text = textLabel(page, row.textName, QString::fromLatin1(row.text), {104, y, 280, 0});
        // The height is fixed to what the text needs at 280 px width, and the next row's y is
        // computed from it. For example, a text 28 px high moves y from 42 to 81.
        text->setFixedHeight(text->heightForWidth(280));
        y += text->height() + 11;
    }
    sectionCaption(page, "Label10", QStringLiteral("Help"), 232);
    auto* help = button(page, "bitbtnhelp", QStringLiteral("Help"), {284, 260, 100, 28});
    help->setIcon(pictureIcon(QStringLiteral("nav_help")));
    help->setToolTip(QStringLiteral("Big help open file ..."));
}

void TfrmMain::buildTranslationPage() {
    QWidget* page = addPage("TabSheet13", "Translation");
    pageTitle(page, "lbltranslation", QStringLiteral("Translation"));
    auto* request = place<Tdorvlabel>(page, "dorvlabel7", {12, 46, 380, 36});
    request->setAutoSize(false);
    // The two parts become two lines of the caption.
    request->setCaption(lines({"If You liked to translate I am asking it send it in email",
                               "to what language he wants and I am sending the language file"}));
    sectionCaption(page, "Label9", QStringLiteral("Contact the author"), 100);
    button(page, "btnTranslation", QStringLiteral("Mail Send"), {12, 124, 110, 28});
}

void TfrmMain::buildLogPage() {
    // This page has no title, only the save button.
    QWidget* page = addPage("TabSheet10", "Log");
    button(page, "bitbtnlogsave", QStringLiteral("Save Log"), {12, 40, 110, 28})
        ->setToolTip(QStringLiteral("Save the log ..."));
}

void TfrmMain::buildLicensePage() {
    QWidget* page = addPage("TabSheet12", "License");
    pageTitle(page, "lbllicense", QStringLiteral("License Agreement"));
    // The license page carries its title and a Close button.
    button(page, "RzBitBtn1", QStringLiteral("Close"), {12, 40, 110, 28});
}

}  // namespace calvora::window
