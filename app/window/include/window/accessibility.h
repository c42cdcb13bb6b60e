#pragma once

#include <QString>
#include <functional>

class QLabel;
class QWidget;

namespace calvora::controls {
class Tdorvlabel;
}

namespace calvora::window {

// Gives screen readers what the window's own controls are: the navigation items and the
// clickable pictures as buttons named by their captions or hints, the clickable texts as links,
// and a drop-down list the name its caption gives it (by default a list reads out only what it
// holds). Installed once per process, before the first window is built.
void installAccessibleInterfaces();

// A caption as it is read out: without its accelerator mark, a closing colon or dots.
QString spokenCaption(const QString& caption);

// The field is announced by the caption beside it, now and whenever the caption changes (a
// language applied to the window, for instance).
void nameAfterCaption(QWidget& field, controls::Tdorvlabel& caption);
// The same for a plain label, which also becomes the field's buddy.
void nameAfterCaption(QWidget& field, QLabel& caption);

// A text that opens something when clicked: a link for screen readers, and reachable by Tab;
// Enter and Space act as the click does.
void makeLink(QLabel& label, std::function<void()> activate);

}  // namespace calvora::window
