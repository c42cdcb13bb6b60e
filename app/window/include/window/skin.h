#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace calvora::window {

// The window's own skin (SkinData1): a style sheet and the skin's colours on one window only,
// switched on and off. Off, the window has the desktop's palette and style, and follows the
// desktop when its palette changes.
class TSkinData final : public QObject {
public:
    // Starts off: the window is painted with the desktop's colours.
    explicit TSkinData(QWidget& window);

    bool Active() const { return m_active; }
    void setActive(bool active);

    static QString styleSheet();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_window;
    bool m_active = false;
};

}  // namespace calvora::window
