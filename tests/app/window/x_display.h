#pragma once

#include <QProcess>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace calvora::window::testing {

// The pixels of a screen as 0xRRGGBB values, row by row.
struct ScreenImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    // Pixels in the rectangle that are not black.
    int nonBlackPixels(int x, int y, int width, int height) const;
};

// An X server of its own (Xvfb, black root window) with a window manager (openbox) on it. Both
// are started here and ended by their own process ids; the screen is read from the server's
// framebuffer file.
class XDisplayWithWindowManager {
public:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 600;

    ~XDisplayWithWindowManager();

    // Empty when both run; otherwise why not (a missing program, a start that failed).
    QString start(const std::filesystem::path& folder);
    // ":<number>", for DISPLAY.
    QString display() const { return m_display; }
    std::optional<ScreenImage> grab() const;

private:
    QProcess m_server;
    QProcess m_windowManager;
    QString m_display;
    std::filesystem::path m_framebuffer;
};

}  // namespace calvora::window::testing
