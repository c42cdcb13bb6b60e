/*
 * Gives the main window's custom widgets keyboard activation and screen-reader names. makeLink
 * marks a label with a dynamic property, makes it reachable by Tab and attaches a LinkKeys filter
 * that runs the given action on a key press and draws the label's focus frame. Once
 * installAccessibleInterfaces has registered the factory, marked labels get a LinkAccessible whose
 * press action goes through that same LinkKeys. Group bar items, click images and non-editable
 * combo boxes get interfaces that add a press action and build their names through spokenCaption.
 * nameAfterCaption ties a field's name to its caption: a Tdorvlabel's caption is copied now and on
 * every change, while a QLabel becomes the field's buddy.
 */
#include "window/accessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <functional>

#include "controls/dorvlabel.h"
#include "window/focus_frame.h"
#include "window/group_bar.h"
#include "window/pictures.h"

namespace calvora::window {
namespace {

// Dynamic property set by makeLink; the factory gives a LinkAccessible only to QLabels where it is
// true.
const char* const kLinkProperty = "calvoraLink";

// Only Return, keypad Enter or Space with no modifier count, so Shift+Space or Ctrl+Return go on
// to the label's own handling.
bool activationKey(const QKeyEvent& event) {
    const int key = event.key();
    return (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
           event.modifiers() == Qt::NoModifier;
}

// What a click on a link label does, for the keyboard and for a screen reader's press; it also
// draws the label's focus, which a label draws none of.
class LinkKeys final : public QObject {
public:
    // The filter is parented to the label, so it lives as long as the label, and LinkAccessible
    // finds it as a direct child.
    LinkKeys(QLabel& label, std::function<void()> activate)
        : QObject(&label), m_activate(std::move(activate)) {}

    // The key filter and the screen reader's press both arrive here, so a disabled label ignores
    // both.
    void activate() {
        auto* label = static_cast<QLabel*>(parent());
        if (label->isEnabled()) {
            m_activate();
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* label = static_cast<QLabel*>(watched);
        switch (event->type()) {
            case QEvent::KeyPress: {
                auto* key = static_cast<QKeyEvent*>(event);
                if (activationKey(*key)) {
                    // Auto-repeats are still consumed but do not fire, so holding Enter runs the
                    // action only once.
                    if (!key->isAutoRepeat()) {
                        activate();
                    }
                    return true;
                }
                break;
            }
            case QEvent::FocusIn:
            case QEvent::FocusOut:
                // Repaints so the focus frame appears or disappears together with focus.
                label->update();
                break;
            case QEvent::Paint:
                if (label->hasFocus()) {
                    // The label paints first; the frame goes on top.
                    static_cast<QObject*>(label)->event(event);
                    // The painter is opened only after the label's own painting has finished.
                    QPainter painter(label);
                    drawFocusFrame(painter, *label, QRectF(label->rect()));
                    // Returning true ends the event here, so the label is not painted a second
                    // time over the frame.
                    return true;
                }
                break;
            default:
                break;
        }
        // All other events, and paints without focus, reach the label unchanged.
        return false;
    }

private:
    std::function<void()> m_activate;
};

QStringList withPress(QStringList names) {
    // Press goes first in the list, ahead of Qt's own actions.
    names.prepend(QAccessibleActionInterface::pressAction());
    return names;
}

class GroupBarItemAccessible final : public QAccessibleWidget {
public:
    explicit GroupBarItemAccessible(TGroupBarItem* item)
        : QAccessibleWidget(item, QAccessible::PushButton) {}

    QString text(QAccessible::Text t) const override {
        // An explicit accessible name takes priority over every kind of text, and the Value text
        // always comes from Qt.
        if (!widget()->accessibleName().isEmpty() || t == QAccessible::Value) {
            return QAccessibleWidget::text(t);
        }
        if (t == QAccessible::Name) {
            // Without an explicit name, the item is named after its caption with the accelerator
            // ampersand removed.
            return spokenCaption(item()->text());
        }
        if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty()) {
            // The group the item belongs to, e.g. "Actions" for "Formatting".
            if (auto* group = qobject_cast<TGroupBarGroup*>(widget()->parentWidget())) {
                return group->title();
            }
        }
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return withPress(QAccessibleWidget::actionNames()); }
    void doAction(const QString& name) override {
        if (name == pressAction()) {
            item()->click();
        } else {
            QAccessibleWidget::doAction(name);
        }
    }

private:
    // The factory creates this interface only for TGroupBarItem objects, which is what makes the
    // cast valid.
    TGroupBarItem* item() const { return static_cast<TGroupBarItem*>(widget()); }
};

class ClickImageAccessible final : public QAccessibleWidget {
public:
    explicit ClickImageAccessible(TClickImage* image)
        : QAccessibleWidget(image, QAccessible::Button) {}

    // Its own name or its label's (a buddy); else its hint, which says what a click does.
    QString text(QAccessible::Text t) const override {
        // Qt's own Name already covers an accessible name or a buddy label, so the tooltip is only
        // a fallback.
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty()) {
            text = spokenCaption(widget()->toolTip());
        }
        return text;
    }
    QStringList actionNames() const override { return withPress(QAccessibleWidget::actionNames()); }
    void doAction(const QString& name) override {
        if (name == pressAction()) {
            static_cast<TClickImage*>(widget())->click();
        } else {
            QAccessibleWidget::doAction(name);
        }
    }
};

class LinkAccessible final : public QAccessibleWidget {
public:
    explicit LinkAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return spokenCaption(static_cast<QLabel*>(widget())->text());
        }
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return withPress(QAccessibleWidget::actionNames()); }
    void doAction(const QString& name) override {
        // Only direct children are searched, which is where makeLink parents the filter; if none
        // is found, the press goes to Qt.
        LinkKeys* keys = widget()->findChild<LinkKeys*>(QString(), Qt::FindDirectChildrenOnly);
        if (name == pressAction() && keys != nullptr) {
            keys->activate();
        } else {
            QAccessibleWidget::doAction(name);
        }
    }
};

// A drop-down list (not editable) named by its own accessible name or its buddy, with what it
// holds as its value: the entry's spoken text where the entry has one (the drive list's
// "USB Drive (E:), ..."), else the text shown. Qt's own interface on Linux reads out only the
// value, as the name.
class NamedComboBoxAccessible final : public QAccessibleWidget {
public:
    explicit NamedComboBoxAccessible(QComboBox* box)
        : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Name: {
                const QString name = QAccessibleWidget::text(t);
                // A box with neither a name nor a buddy is named by its current value.
                return name.isEmpty() ? currentValue() : spokenCaption(name);
            }
            case QAccessible::Value:
                return currentValue();
            case QAccessible::Accelerator:
                // Reports the Down arrow, in the platform's notation, as the key that opens the
                // list.
                return QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText);
            default:
                return QAccessibleWidget::text(t);
        }
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        // Worked out again at each query from whether the popup view is visible.
        state.expanded = comboBox()->view()->isVisible();
        state.collapsed = !state.expanded;
        return state;
    }
    // The popup's view is the only child, at index 0, whether it is showing or not.
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(comboBox()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && child->object() == comboBox()->view() ? 0 : -1;
    }
    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        // Both show-menu and press open the popup.
        if (name == showMenuAction() || name == pressAction()) {
            comboBox()->showPopup();
        } else {
            QAccessibleWidget::doAction(name);
        }
    }

private:
    QComboBox* comboBox() const { return static_cast<QComboBox*>(widget()); }
    QString currentValue() const {
        QComboBox* box = comboBox();
        // An entry's own spoken text in AccessibleTextRole is used first; if it is empty, the
        // displayed text is used.
        const QString spoken = box->currentData(Qt::AccessibleTextRole).toString();
        return spoken.isEmpty() ? box->currentText() : spoken;
    }
};

// For any other object it returns nullptr, so Qt's own interfaces answer.
QAccessibleInterface* windowAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(TGroupBarItem::staticMetaObject.className())) {
        return new GroupBarItemAccessible(static_cast<TGroupBarItem*>(object));
    }
    if (className == QLatin1String(TClickImage::staticMetaObject.className())) {
        return new ClickImageAccessible(static_cast<TClickImage*>(object));
    }
    // Only labels that makeLink has marked become links.
    if (className == QLatin1String("QLabel") && object->property(kLinkProperty).toBool()) {
        return new LinkAccessible(static_cast<QLabel*>(object));
    }
    // Editable combo boxes keep Qt's default interface.
    if (className == QLatin1String("QComboBox") && !static_cast<QComboBox*>(object)->isEditable()) {
        return new NamedComboBoxAccessible(static_cast<QComboBox*>(object));
    }
    return nullptr;
}

void announceNameChange(QWidget& widget) {
    // Tells assistive technology that the name changed, so a field that was already announced is
    // read again.
    QAccessibleEvent event(&widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

}  // namespace

void installAccessibleInterfaces() {
    // A function-local static is initialised only once, so repeated calls install the factory just
    // once; the comma operator makes the installation part of the initialiser.
    static const bool installed = (QAccessible::installFactory(windowAccessibleFactory), true);
    (void)installed;
}

// Example: "Save &&Exit..." becomes "Save &Exit", and "&Volume label:" becomes "Volume label". A
// lone '&' at the very end is kept, because nothing follows it.
QString spokenCaption(const QString& caption) {
    QString text;
    text.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // "&&" is a drawn "&"; a single "&" marks the accelerator and is not read out.
        if (caption.at(i) == QLatin1Char('&') && i + 1 < caption.size()) {
            ++i;
        }
        text += caption.at(i);
    }
    text = text.simplified();
    // Trimming after each chop also removes a space left in front of the punctuation, so "Label :"
    // becomes "Label".
    while (text.endsWith(QLatin1Char(':')) || text.endsWith(QLatin1Char('.')) ||
           text.endsWith(QChar(0x2026))) {
        text.chop(1);
        text = text.trimmed();
    }
    return text;
}

void nameAfterCaption(QWidget& field, controls::Tdorvlabel& caption) {
    const auto follow = [&field](const QString& text) {
        field.setAccessibleName(spokenCaption(text));
        announceNameChange(field);
    };
    // Sets the name straight away from the current caption, not only on later changes.
    follow(caption.Caption());
    // With field as the context object, the connection ends when the field is destroyed.
    QObject::connect(&caption, &controls::Tdorvlabel::captionChanged, &field, follow);
}

void nameAfterCaption(QWidget& field, QLabel& caption) {
    // The buddy is read at every question, so a new caption needs nothing more.
    caption.setBuddy(&field);
}

void makeLink(QLabel& label, std::function<void()> activate) {
    label.setProperty(kLinkProperty, true);
    // TabFocus gives the label focus from the keyboard only; a mouse click does not focus it.
    label.setFocusPolicy(Qt::TabFocus);
    // The filter is owned by the label, so each call on the same label adds one more filter.
    label.installEventFilter(new LinkKeys(label, std::move(activate)));
}

}  // namespace calvora::window
