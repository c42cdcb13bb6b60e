#include <gtest/gtest.h>
#include <signal.h>

#include <QDialog>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "main_window_fixture.h"
#include "wait_until.h"
#include "window/termination_signals.h"
#include "x_display.h"

namespace calvora::window::testing {
namespace {

namespace fs = std::filesystem;

// path -> size and time of the last write, of every file under the folders.
using Snapshot = std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>>;

Snapshot snapshot(std::initializer_list<fs::path> folders) {
    Snapshot files;
    for (const fs::path& folder : folders) {
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(folder, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (it->is_regular_file()) {
                files[it->path().string()] = {it->file_size(), it->last_write_time()};
            }
        }
    }
    return files;
}

// clvra as the packaging starts it: offscreen, in a home of its own.
class ClvraProgramTest : public ::testing::Test {
protected:
    ClvraProgramTest() {
        application();
        for (const char* folder : {"home", "config/dorvante/Calvora", "state", "run"}) {
            fs::create_directories(path(folder));
        }
        fs::permissions(path("run"), fs::perms::owner_all);
        std::ofstream(path("config/dorvante/Calvora/config.ini")) << "[LastChoice]\nSplash=0\n";
        environment.insert("HOME", QString::fromStdString(path("home")));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString(path("config")));
        environment.insert("XDG_STATE_HOME", QString::fromStdString(path("state")));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(path("run")));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
    }
    ~ClvraProgramTest() override {
        if (first.state() != QProcess::NotRunning) {
            first.kill();
            first.waitForFinished();
        }
    }

    std::string path(const char* relative) const {
        return temp.path().toStdString() + "/" + relative;
    }
    void startProcess(QProcess& process) {
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(CALVORA_CLVRA_PATH), {});
        ASSERT_TRUE(process.waitForStarted());
    }
    // A later copy: it must end by itself, at once and with success.
    void runLaterCopy() {
        QProcess later;
        startProcess(later);
        ASSERT_TRUE(later.waitForFinished(20000)) << "the later copy did not end";
        EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(later.exitCode(), 0);
    }

    QTemporaryDir temp;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess first;
};

TEST_F(ClvraProgramTest, ALaterCopyEndsAtOnceWritingNothingAndSigtermClosesNormally) {
    startProcess(first);
    ASSERT_TRUE(
        waitUntil([&] { return fs::exists(path("run/Calvora")); }, std::chrono::seconds(30)))
        << "the first copy never listened";
    // The first later copy returns once the running copy answers from its message loop, so
    // its start-up writes are done.
    runLaterCopy();

    const fs::path programFolder = fs::path(CALVORA_CLVRA_PATH).parent_path();
    const auto watched = {fs::path(path("home")), fs::path(path("config")), fs::path(path("state")),
                          programFolder / "log"};
    const Snapshot before = snapshot(watched);
    const auto programLog = programFolder / "clvra.log";
    const auto programLogTime =
        fs::exists(programLog) ? fs::last_write_time(programLog) : fs::file_time_type{};
    runLaterCopy();
    EXPECT_EQ(snapshot(watched), before);
    EXPECT_EQ(fs::exists(programLog) ? fs::last_write_time(programLog) : fs::file_time_type{},
              programLogTime);
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();  // SIGTERM
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    // The close path saved the settings.
    std::ifstream config(path("config/dorvante/Calvora/config.ini"));
    const std::string text((std::istreambuf_iterator<char>(config)), {});
    EXPECT_NE(text.find("Skin=1"), std::string::npos) << text;
}

TEST_F(ClvraProgramTest, SigtermDuringTheSplashWaitStillClosesNormally) {
    const std::string config = path("config/dorvante/Calvora/config.ini");
    std::ofstream(config) << "[LastChoice]\nSplash=1\n";
    const auto written = fs::last_write_time(config);
    startProcess(first);
    // The version goes into config.ini just before the splash wait of several seconds.
    ASSERT_TRUE(waitUntil([&] { return fs::last_write_time(config) != written; },
                          std::chrono::seconds(20)));
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
}

// The start-up box that says config.ini cannot be written is modal and comes before the main
// window exists; a SIGTERM then must still end the program, as it does later.
TEST_F(ClvraProgramTest, SigtermWhileTheStartupBoxAboutConfigIniIsOpenEndsTheProgram) {
    // A folder where the file belongs: not even root can write it.
    const std::string config = path("config/dorvante/Calvora/config.ini");
    fs::remove(config);
    fs::create_directories(config);
    startProcess(first);
    // The box is open once the program log has its header; give it a moment to show.
    ASSERT_FALSE(first.waitForFinished(3000)) << "the program ended without the box";
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(10000)) << "SIGTERM did not end the program";
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
}

// Options a terminal user tries: answered on the terminal, no window, nothing written.
TEST_F(ClvraProgramTest, HelpAndVersionAnswerOnTheTerminalWithoutAWindow) {
    const Snapshot before = snapshot({path("config"), path("state"), path("home")});
    for (const char* option : {"--version", "--help"}) {
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(CALVORA_CLVRA_PATH), {QString::fromLatin1(option)});
        ASSERT_TRUE(program.waitForFinished(10000)) << option << " opened the window";
        EXPECT_EQ(program.exitCode(), 0) << option;
        const QString out = QString::fromUtf8(program.readAllStandardOutput());
        EXPECT_TRUE(out.startsWith(std::string(option) == "--version" ? "clvra " : "usage: clvra"))
            << out.toStdString();
    }
    EXPECT_EQ(snapshot({path("config"), path("state"), path("home")}), before);
}

void saveScreen(const ScreenImage& screen, const char* name) {
    QImage image(screen.width, screen.height, QImage::Format_RGB32);
    for (int y = 0; y < screen.height; ++y) {
        for (int x = 0; x < screen.width; ++x) {
            image.setPixel(x, y, screen.pixels[static_cast<std::size_t>(y) * screen.width + x]);
        }
    }
    QDir().mkpath(QStringLiteral(CALVORA_SCREENSHOT_DIR));
    image.save(QStringLiteral(CALVORA_SCREENSHOT_DIR "/%1.png").arg(QLatin1String(name)));
}

TEST_F(ClvraProgramTest, UnderAWindowManagerTheSplashIsPaintedBeforeTheWait) {
    XDisplayWithWindowManager x;
    const QString why = x.start(path("x"));
    if (!why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    const std::string config = path("config/dorvante/Calvora/config.ini");
    std::ofstream(config) << "[LastChoice]\nSplash=1\n";
    const auto written = fs::last_write_time(config);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("DISPLAY", x.display());
    // libxkbcommon-x11 hands strndup buffers without a final zero, which AddressSanitizer's
    // strict string checks take for an overflow in a sanitizer build: not ours to check here.
    if (environment.contains("ASAN_OPTIONS")) {
        environment.insert("ASAN_OPTIONS",
                           environment.value("ASAN_OPTIONS") + ":strict_string_checks=0");
    }
    startProcess(first);
    // The version goes into config.ini just before the 4000 ms wait; the main window comes
    // only after it, so a second later the splash alone is on the screen.
    ASSERT_TRUE(waitUntil([&] { return fs::last_write_time(config) != written; },
                          std::chrono::seconds(20)));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::optional<ScreenImage> screen = x.grab();
    ASSERT_TRUE(screen);
    saveScreen(*screen, "splash_under_window_manager");

    // The splash, 372 x 196 and centred, is mostly its white panel; unpainted it is black.
    constexpr int kInner = 352 * 176;
    const int painted =
        screen->nonBlackPixels((XDisplayWithWindowManager::kWidth - 352) / 2,
                               (XDisplayWithWindowManager::kHeight - 176) / 2, 352, 176);
    EXPECT_GT(painted, kInner / 2);

    first.terminate();
    ASSERT_TRUE(first.waitForFinished(20000));
}

TEST(TerminationSignals, OpenModalDialogsAreClosedSoNothingWaitsForAnAnswer) {
    application();
    QDialog dialog;
    QTimer::singleShot(0, [] { closeModalDialogs(); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}

}  // namespace
}  // namespace calvora::window::testing
