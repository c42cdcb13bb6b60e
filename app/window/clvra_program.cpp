#include "window/clvra_program.h"

#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>

#include "app/file_version.h"
#include "platform/linux/curl_http_client.h"
#include "platform/linux/file_presence_posix.h"
#include "platform/linux/folder_tree_posix.h"
#include "platform/linux/linux_process.h"
#include "platform/linux/profile_ini_file.h"
#include "platform/linux/restart_spawn.h"
#include "platform/linux/route_connection.h"
#include "platform/linux/special_folders_xdg.h"
#include "services/help/Unit_help.h"
#include "services/help_viewer/chm_viewer_help_library.h"
#include "services/links/reporting_shell_open.h"
#include "services/widgets/Unit_splash.h"
#include "services/widgets/desktop_shell_open.h"
#include "services/widgets/qt_main_window_services.h"
#include "services/widgets/unopened_link_box.h"
#include "settings/Unit_specialfolder.h"
#include "settings/config_store.h"
#include "settings/dorvoslanguage.h"
#include "settings/language_manager.h"
#include "update/TWebUpdate.h"
#include "update/UpdateOffer.h"
#include "update/language_manager_texts.h"
#include "update/release_key.h"
#include "update_widgets/qt_update_dialogs.h"
#include "update_widgets/qt_update_run_view.h"
#include "window/TfrmInfo.h"
#include "window/TfrmMain.h"
#include "window/desktop_notices.h"
#include "window/linux_platform.h"
#include "window/single_instance.h"
#include "window/termination_signals.h"
#include "window/window_dialogs.h"

using namespace calvora;
namespace linux_os = calvora::platform::linux_os;

namespace {

constexpr auto kPredecessorWait = std::chrono::seconds(30);

// The package's files are dpkg's: a packaged copy leaves installing a new version to it.
constexpr auto kUpdateInstaller = CALVORA_PACKAGED
                                      ? services::update::UpdateInstaller::PackageManager
                                      : services::update::UpdateInstaller::ThisProgram;

// The main window needs its services when it is created, while the update check needs the main
// window for its dialogues: the services reach the update check through this once it exists.
struct LateUpdateService final : services::UpdateService {
    services::UpdateService* target = nullptr;

    void OfferUpdateEnglish() override {
        if (target)
            target->OfferUpdateEnglish();
    }
    void OfferUpdateHungarian() override {
        if (target)
            target->OfferUpdateHungarian();
    }
    bool updateimgClick() override { return target != nullptr && target->updateimgClick(); }
};

// --help and --version answer on the terminal and open no window; without options the program
// starts as it always has (it reads no other option).
std::optional<int> answerOnTheTerminal(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--version") {
            std::printf("clvra %s\n", app::FileVersionText().c_str());
            return 0;
        }
        if (option == "--help") {
            std::printf(
                "usage: clvra [--help | --version]\n\n"
                "Calvora formats a USB stick or another removable drive: pick the drive, type a\n"
                "label, choose the file system and press \"Format Disk\". The window runs as you;\n"
                "the password is asked at the first format. From a terminal: clvra-format "
                "--help.\n");
            return 0;
        }
    }
    return std::nullopt;
}

}  // namespace

namespace calvora::window {

int runClvra(int argc, char** argv, const std::function<void(TfrmMain&)>& mainWindowMade) {
    if (std::optional<int> answered = answerOnTheTerminal(argc, argv)) {
        return *answered;
    }
    std::setlocale(LC_ALL, "");
    // A copy started by the Settings page's "Ok" waits until the copy that started it is gone.
    linux_os::SpawnInstanceRestart().waitForPredecessor(kPredecessorWait);

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Calvora"));
    QApplication::setApplicationDisplayName(QStringLiteral("Calvora"));
    // Under Wayland the launcher matches the window by this name (StartupWMClass under X11).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.calvora.Calvora"));
    // From the start: SIGTERM during the splash wait must still end through the close path.
    window::TerminationSignals termination;

    // Before the single-instance test, as a second start shows the splash for a moment too.
    linux_os::XdgSpecialFolders splashFolders;
    linux_os::PosixFolderTree splashTree;
    linux_os::LinuxProfile splashProfile;
    auto splashStep = services::widgets::runSplashStartupStep(
        splashFolders, splashTree, splashProfile, QString::fromStdString(app::FileVersionText()));
    services::widgets::DesktopShellOpen desktopShell;
    // Links and the help's outside links alike tell the user of an address nothing could open.
    services::links::ReportingShellOpen shell(desktopShell);
    desktopShell.setLateFailure([&shell](std::string_view target) { shell.reportFailure(target); });
    services::help_viewer::ChmViewerHelpLibrary helpLibrary(shell);
    services::help::HelpBinding help(helpLibrary);

    window::SingleInstance instance(QStringLiteral("Calvora"));
    if (instance.activateRunningCopy()) {
        return 0;
    }
    instance.listen();

    window::LinuxPlatform platform{linux_os::LinuxProgramLocation().programFolder()};
    settings::LanguageManager languages(platform.tree, platform.systemLanguage);
    helpLibrary.setTexts([&languages] {
        const auto text = [&languages](std::string_view name) {
            return QString::fromStdU16String(languages.decodeText(languages.constantText(name)));
        };
        return services::help_viewer::HelpViewerTexts{
            text("sHelpviewerBack"), text("sHelpviewerForward"), text("sHelpviewerHome")};
    });
    services::widgets::UnopenedLinkBox unopenedLinkBox(languages);
    shell.setNotice(&unopenedLinkBox);
    settings::Tdorvoslang osLang(platform.systemLanguage);
    linux_os::CurlHttpClient http;
    linux_os::RouteInternetConnection connection;
    linux_os::PosixFilePresence filePresence;
    LateUpdateService updates;
    services::widgets::QtMainWindowServices services(
        {updates, languages, shell, help, platform.location, filePresence},
        std::move(splashStep.splash));
    window::QtWindowDialogs dialogs;
    window::FreedesktopNotices notices;
    window::TfrmInfo frmInfo;
    window::MainWindowPlatform windowPlatform =
        platform.windowPlatform(std::chrono::milliseconds(4000));
    windowPlatform.notices = &notices;
    window::TfrmMain frmMain(windowPlatform,
                             window::MainWindowParts{languages, services, dialogs, frmInfo});
    dialogs.setOwner(&frmMain);
    services.setLanguageIndexSource([&frmMain] { return frmMain.selectedLanguageIndex(); });

    // The update check talks to the user over the main window, so it comes after it.
    services::update_widgets::QtUpdateRunView runView(&frmMain, platform.systemLanguage,
                                                      [&frmMain] { frmMain.close(); });
    services::update::TWebUpdate webUpdate(
        {http, platform.location, platform.restart, platform.systemLanguage, runView},
        app::FileVersionText(), services::update::releasePublicKey());
    // The window's events run while the server is asked; a closed window stops the waiting.
    http.setWhileWaiting([&frmMain] {
        QCoreApplication::processEvents();
        return frmMain.isVisible();
    });
    // Beside the program log: the program folder of an installed copy is not ours to write.
    webUpdate.properties().LogFileName =
        (std::filesystem::path(platform.logLocation.programLogPath()).parent_path() /
         webUpdate.properties().LogFileName)
            .string();
    services::update_widgets::QtUpdateDialogs updateDialogs(&frmMain);
    services::update::LanguageManagerTexts texts(languages);
    services::update::UpdateOffer offer({webUpdate, updateDialogs, connection, osLang,
                                         platform.systemLanguage, texts, kUpdateInstaller});
    updates.target = &offer;

    QObject::connect(&instance, &window::SingleInstance::activationRequested, &frmMain,
                     [&frmMain] { window::bringToFront(frmMain); });
    // A signal may come while FormShow still holds a modal window (the licence agreement), before
    // the main loop runs; exit() ends only the loops running then, so the flag ends the rest.
    bool terminated = false;
    const auto endByTermination = [&frmMain, &terminated] {
        terminated = true;
        window::closeModalDialogs();
        frmMain.close();
        QCoreApplication::exit(0);
    };
    QObject::connect(&termination, &window::TerminationSignals::terminationRequested, &frmMain,
                     endByTermination);
    // One noticed while the windows were made (their events ran before this connection) has
    // reached no one yet.
    if (termination.requested()) {
        endByTermination();
        return 0;
    }

    if (mainWindowMade) {
        mainWindowMade(frmMain);
    }
    frmMain.show();
    if (terminated) {
        return 0;
    }
    return application.exec();
}

}  // namespace calvora::window
