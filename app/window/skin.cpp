#include "window/skin.h"

#include <QWidget>

namespace calvora::window {

void TSkinData::setActive(bool active) {
    m_active = active;
    m_window.setStyleSheet(active ? styleSheet() : QString());
}

QString TSkinData::styleSheet() {
    // Calm blues with the banner's gold as the one accent; the pages stay white so that the
    // report and the texts read as before.
    return QStringLiteral(R"(
#panClient { background: #f4f7fc; }
#PageControl > QWidget { background: #ffffff; border: 1px solid #c3d0e4; border-radius: 5px; }
#panBottom { background: #f4f4f4; }
QPushButton {
    color: #17325c; padding: 3px 10px;
    border: 1px solid #7f98bf; border-radius: 4px;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #dbe5f3);
}
QPushButton:hover { border-color: #e0a526;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #fdf0cf); }
QPushButton:pressed { background: #cbd9ee; }
QPushButton:disabled { color: #9aa6b8; border-color: #c6cfdc; background: #eef2f7; }
QComboBox, QLineEdit {
    border: 1px solid #8ea5c8; border-radius: 3px; padding: 1px 4px; background: #ffffff;
    selection-background-color: #2f5f9f;
}
QComboBox:focus, QLineEdit:focus { border-color: #2f5f9f; }
QComboBox::drop-down { border-left: 1px solid #c3d0e4; width: 16px; }
QGroupBox { border: 1px solid #b4c4dc; border-radius: 5px; margin-top: 8px; padding-top: 6px;
            color: #234a86; font-weight: bold; }
QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; }
QGroupBox QCheckBox { font-weight: normal; }
QCheckBox { color: #1d2b40; }
QProgressBar { border: 1px solid #8ea5c8; border-radius: 4px; background: #eef2f7;
               text-align: center; color: #17325c; }
QProgressBar::chunk { border-radius: 3px;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #5f8fd0, stop:1 #2f5f9f); }
QPlainTextEdit { border: 1px solid #b4c4dc; border-radius: 3px; background: #fbfcfe; }
)");
}

}  // namespace calvora::window
