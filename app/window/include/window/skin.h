#pragma once

#include <QString>

class QWidget;

namespace calvora::window {

// The window's own skin (SkinData1): a style sheet on one window only, switched on and off.
class TSkinData {
public:
    explicit TSkinData(QWidget& window) : m_window(window) {}

    bool Active() const { return m_active; }
    void setActive(bool active);

    static QString styleSheet();

private:
    QWidget& m_window;
    bool m_active = false;
};

}  // namespace calvora::window
