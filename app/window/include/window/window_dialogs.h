#pragma once

#include <QString>

class QWidget;

namespace calvora::window {

// The main window's message boxes, behind one seam so that tests can answer them.
class WindowDialogs {
public:
    virtual ~WindowDialogs() = default;

    // MessageBeep(0).
    virtual void beep() = 0;
    // A warning box with one OK button; true when it was answered with OK.
    virtual bool warning(const QString& text) = 0;
    // An information box with one OK button; true when it was answered with OK.
    virtual bool information(const QString& text) = 0;
    // The standard error box of a failure.
    virtual void error(const QString& text) = 0;
    // Yes and No with the information icon; true for Yes.
    virtual bool question(const QString& text, const QString& caption) = 0;
};

// Modal QMessageBox dialogs over the main window.
class QtWindowDialogs final : public WindowDialogs {
public:
    // The window the boxes are modal to; none until the main window exists.
    void setOwner(QWidget* owner) { m_owner = owner; }

    void beep() override;
    bool warning(const QString& text) override;
    bool information(const QString& text) override;
    void error(const QString& text) override;
    bool question(const QString& text, const QString& caption) override;

private:
    QWidget* m_owner = nullptr;
};

}  // namespace calvora::window
