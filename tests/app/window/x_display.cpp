/*
 * Runs a private X display and reads its screen back. start launches Xvfb with -displayfd so that
 * the server prints its display number once it accepts connections, then launches openbox on that
 * DISPLAY; openbox's startup command touches a marker file, which shows the manager is up. grab
 * reads the framebuffer file Xvfb keeps in the given folder again on every call and parses it as
 * XWD: 32 bits per pixel, either byte order, the top byte dropped. The destructor ends openbox
 * before Xvfb, terminating each one and killing it if it does not finish within five seconds.
 */
#include "x_display.h"

#include <QStandardPaths>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "wait_until.h"

namespace calvora::window::testing {
namespace {

namespace fs = std::filesystem;

// XWD file header: 25 big-endian 32-bit fields, then the window name, then the colour map.
enum XwdField {
    // The values are indexes of 32-bit header fields, not byte offsets; `field` multiplies by 4.
    // kHeaderSize is the length of the header plus the window name, which the pixel data follows
    // after the colour map.
    kHeaderSize = 0,
    kWidthField = 4,
    kHeightField = 5,
    kByteOrder = 7,
    kBitsPerPixel = 11,
    kBytesPerLine = 12,
    kColours = 19,
    kFieldCount = 25
};
// Each colour map entry takes 12 bytes and sits between the header and the pixels.
constexpr std::size_t kXwdColourSize = 12;

// Reads 4 bytes at `at` with the most significant first; the caller must make sure they exist. For
// example, 00 00 03 20 gives 800.
std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

std::optional<ScreenImage> parseXwd(const std::string& bytes) {
    // Less than 25 * 4 = 100 bytes cannot hold the header, and this also covers a missing or empty
    // file.
    if (bytes.size() < kFieldCount * 4) {
        return std::nullopt;
    }
    const auto field = [&bytes](XwdField index) { return bigEndian(bytes, index * 4); };
    ScreenImage image;
    image.width = static_cast<int>(field(kWidthField));
    image.height = static_cast<int>(field(kHeightField));
    // For example, a 100-byte header plus window name and 2 colours puts the pixels at 100 + 24 =
    // 124.
    const std::size_t start = field(kHeaderSize) + field(kColours) * kXwdColourSize;
    const std::size_t perLine = field(kBytesPerLine);
    // Only 32-bit pixels are read, and every row must fit in the file before any pixel is taken.
    if (field(kBitsPerPixel) != 32 || start + perLine * image.height > bytes.size()) {
        return std::nullopt;
    }
    // Byte order 0 means the least significant byte comes first.
    const bool leastFirst = field(kByteOrder) == 0;
    image.pixels.reserve(static_cast<std::size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::size_t at = start + y * perLine + x * 4;
            std::uint32_t value = 0;
            for (int i = 0; i < 4; ++i) {
                // With least-first bytes 33 22 11 00, the reversed index reads 00 11 22 33 and
                // gives 0x00112233.
                const auto byte = static_cast<unsigned char>(bytes[at + (leastFirst ? 3 - i : i)]);
                value = (value << 8) | byte;
            }
            // Dropping the top byte leaves 0xRRGGBB, so black is exactly 0 whatever the server put
            // there.
            image.pixels.push_back(value & 0xFFFFFFu);
        }
    }
    return image;
}

// A process that never started, or has already ended, is left alone.
void endProcess(QProcess& process) {
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished();
        }
    }
}

}  // namespace

// The rectangle is clipped at the image's right and bottom edges, so a rectangle that runs past
// them counts only the pixels inside.
int ScreenImage::nonBlackPixels(int left, int top, int w, int h) const {
    int count = 0;
    for (int y = top; y < top + h && y < height; ++y) {
        for (int x = left; x < left + w && x < width; ++x) {
            count += pixels[static_cast<std::size_t>(y) * width + x] != 0 ? 1 : 0;
        }
    }
    return count;
}

// The window manager is a client of the server, so it is ended first.
XDisplayWithWindowManager::~XDisplayWithWindowManager() {
    endProcess(m_windowManager);
    endProcess(m_server);
}

// A missing Xvfb or openbox returns a reason before anything is started; the folder receives the
// framebuffer and the ready marker.
QString XDisplayWithWindowManager::start(const fs::path& folder) {
    const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString manager = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (server.isEmpty() || manager.isEmpty()) {
        return QStringLiteral("needs Xvfb and openbox (Debian packages xvfb, openbox)");
    }
    fs::create_directories(folder);
    // The server writes its display number to standard output once it takes connections.
    m_server.start(server,
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(kWidth).arg(kHeight),
                    QStringLiteral("-fbdir"), QString::fromStdString(folder.string()),
                    QStringLiteral("-br"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    // Each pass waits up to 50 ms for output. The wait ends on a full line or on the server's
    // exit; the canReadLine check after it tells the two apart.
    if (!waitUntil(
            [this] {
                m_server.waitForReadyRead(50);
                return m_server.canReadLine() || m_server.state() == QProcess::NotRunning;
            },
            std::chrono::seconds(20)) ||
        !m_server.canReadLine()) {
        return QStringLiteral("Xvfb did not start: ") + m_server.readAllStandardError();
    }
    // The server prints a number such as "99\n", which becomes ":99".
    m_display = QLatin1Char(':') + QString::fromLatin1(m_server.readLine()).trimmed();
    // Xvfb names the file of screen 0 this way inside the -fbdir folder.
    m_framebuffer = folder / "Xvfb_screen0";

    const fs::path ready = folder / "window-manager-ready";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    m_windowManager.setProcessEnvironment(environment);
    m_windowManager.start(manager,
                          {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                           QStringLiteral("touch ") + QString::fromStdString(ready.string())});
    // The marker appears only when openbox runs its startup command, so the display has a window
    // manager from here on.
    if (!waitUntil([&ready] { return fs::exists(ready); }, std::chrono::seconds(20))) {
        return QStringLiteral("openbox did not start: ") + m_windowManager.readAllStandardError();
    }
    return {};
}

// Reads the file as it is now. A missing file gives no bytes, and parseXwd returns nothing.
std::optional<ScreenImage> XDisplayWithWindowManager::grab() const {
    std::ifstream file(m_framebuffer, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    return parseXwd(bytes);
}

}  // namespace calvora::window::testing
