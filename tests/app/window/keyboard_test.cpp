// The main window by keyboard alone, and what it tells a screen reader.
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "drives/Tdorvdrivescombox.h"
#include "main_window_fixture.h"
#include "window/group_bar.h"
#include "window/skin.h"

namespace calvora::window::testing {
namespace {

using Nav = TfrmMain::NavItem;

class KeyboardTest : public MainWindowTest {
protected:
    // Starts the window and lets it take the keyboard, as it does when the desktop shows it.
    void startActive() {
        start();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // A key goes where the keyboard's focus is, as a real key press does.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(static_cast<QWidget*>(nullptr), key, modifiers);
    }
    static QWidget* focused() { return QApplication::focusWidget(); }
    static std::string focusedName() {
        return focused() ? focused()->objectName().toStdString() : "none";
    }
    // Presses Tab until the focus is on target; false when a round through the window does not
    // reach it.
    bool tabTo(const QWidget* target) {
        for (int presses = 0; presses < 60; ++presses) {
            if (focused() == target) {
                return true;
            }
            press(Qt::Key_Tab);
        }
        return focused() == target;
    }
};

TEST_F(KeyboardTest, AFormatIsStartedByKeyboardAlone) {
    volumes.add('F', u"OLD", u"FAT32", 16'000'000'000, 15'000'000'000);
    identities.drives['F'] = {"/dev/sdy1", "5678-EF01", 16'000'000'000};
    driveRoots.roots['F'] = stickRoot;
    dialogs.answers = {true};  // "All Data on the device will be lost !": Yes
    startActive();
    window->RzGroup4Items2Click();  // leave Home, so that Start has something to do

    // Start: Tab reaches the first item, Enter shows Home.
    ASSERT_TRUE(tabTo(window->navItem(Nav::Start))) << focusedName();
    press(Qt::Key_Return);
    EXPECT_EQ(window->activePage(), TfrmMain::TabSheet1);
    // Formatting: the next item by arrow, Space shows the Formatter page.
    press(Qt::Key_Down);
    ASSERT_EQ(focused(), window->navItem(Nav::Formatting)) << focusedName();
    press(Qt::Key_Space);
    ASSERT_EQ(window->activePage(), TfrmMain::TabSheet2);

    // The drive: Tab into the page, the arrow picks the second stick.
    auto* driveBox = child<drives::Tdorvdrivescombox>("DriveBox");
    ASSERT_TRUE(tabTo(driveBox)) << focusedName();
    EXPECT_EQ(driveBox->Drive(), QChar('E'));
    press(Qt::Key_Down);
    EXPECT_EQ(driveBox->Drive(), QChar('F'));

    // The label, typed where the next Tab lands.
    press(Qt::Key_Tab);
    ASSERT_EQ(focused(), child<QLineEdit>("VolumeLabel")) << focusedName();
    QTest::keyClicks(focused(), QStringLiteral("keys"));

    // "Format Disk", pressed with Space, and the question answered Yes.
    ASSERT_TRUE(tabTo(child<QPushButton>("doFrmtDsk"))) << focusedName();
    press(Qt::Key_Space);

    ASSERT_EQ(library.formatExCalls.size(), 1u);
    EXPECT_EQ(library.formatExCalls[0].root, u"F:\\");
    EXPECT_EQ(library.formatExCalls[0].label, u"KEYS");
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_TRUE(dialogs.shown[0].startsWith("question: ")) << dialogs.shown[0].toStdString();
}

TEST_F(KeyboardTest, TabVisitsTheNavigationFirstAndThenThePage) {
    startActive();
    window->RzGroup2Items0Click();
    ASSERT_TRUE(tabTo(window->navItem(Nav::Start)));
    std::string visited;
    for (int i = 0; i < 9; ++i) {
        visited += (i ? " " : "") + focusedName();
        press(Qt::Key_Tab);
    }
    EXPECT_EQ(visited,
              "RzGroup1Items0 RzGroup2Items0 RzGroup3Items0 RzGroup4Items0 RzGroup4Items1 "
              "RzGroup4Items3 RzGroup5Items0 DriveBox VolumeLabel");
    // Shift+Tab goes back, the arrows move within the bar and stop at its ends.
    EXPECT_EQ(focusedName(), "FileSystem");
    press(Qt::Key_Backtab);
    press(Qt::Key_Backtab);
    EXPECT_EQ(focusedName(), "DriveBox");
    press(Qt::Key_Backtab);
    EXPECT_EQ(focusedName(), "RzGroup5Items0");
    press(Qt::Key_Down);
    EXPECT_EQ(focusedName(), "RzGroup5Items0");
    press(Qt::Key_Up);
    EXPECT_EQ(focusedName(), "RzGroup4Items3");  // the hidden License item is passed over
}

// Every control a person can use, with the name a screen reader announces.
struct Named {
    QString objectName;
    QAccessible::Role role;
    QString name;
};

void collectNamed(QAccessibleInterface* node, std::vector<Named>& out, int depth = 0) {
    if (node == nullptr || depth > 40) {
        return;
    }
    // A hidden widget takes its children out of sight; the entries of a list have no widget.
    QObject* object = node->object();
    if (auto* widget = qobject_cast<QWidget*>(object); widget && !widget->isVisible()) {
        return;
    }
    if (node->state().invisible) {
        return;
    }
    QString name = object ? object->objectName() : QString();
    if (object == nullptr && node->parent() && node->parent()->object()) {
        name = node->parent()->object()->objectName() + QStringLiteral(" entry");
    }
    out.push_back({name, node->role(), node->text(QAccessible::Name)});
    for (int i = 0; i < node->childCount(); ++i) {
        collectNamed(node->child(i), out, depth + 1);
    }
}

bool interactive(const Named& control) {
    switch (control.role) {
        case QAccessible::PushButton:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::ComboBox:
        case QAccessible::EditableText:
        case QAccessible::ListItem:
        case QAccessible::ProgressBar:
        case QAccessible::Link:
        case QAccessible::PageTab:
        case QAccessible::MenuItem:
            return true;
        default:
            return false;
    }
}

class AccessibleTreeTest : public MainWindowTest {
protected:
    std::vector<Named> visibleControls() {
        std::vector<Named> all;
        collectNamed(QAccessible::queryAccessibleInterface(window.get()), all);
        return all;
    }
    // What a screen reader finds on every page the navigation shows, with the drive list open.
    std::vector<Named> everyPage() {
        std::vector<Named> all;
        auto* driveBox = child<QComboBox>("DriveBox");
        for (const auto& show : std::initializer_list<std::function<void()>>{
                 [&] { window->RzGroup1Items0Click(); },
                 [&] {
                     window->RzGroup2Items0Click();
                     driveBox->showPopup();
                 },
                 [&] { window->RzGroup3Items0Click(); }, [&] { window->RzGroup4Items0Click(); },
                 [&] { window->RzGroup4Items1Click(); }, [&] { window->RzGroup4Items2Click(); },
                 [&] { window->lblrecflshngClick(); }, [&] { window->Label7Click(); }}) {
            show();
            QApplication::processEvents();
            std::vector<Named> page = visibleControls();
            driveBox->hidePopup();
            all.insert(all.end(), page.begin(), page.end());
        }
        return all;
    }
    static std::string nameOf(const std::vector<Named>& controls, const QString& objectName) {
        for (const Named& control : controls) {
            if (control.objectName == objectName) {
                return control.name.toStdString();
            }
        }
        return "<not found>";
    }
};

TEST_F(AccessibleTreeTest, EveryVisibleControlHasAName) {
    volumes.add('F', u"", u"FAT32", 16'000'000'000, 15'000'000'000);
    start();
    const std::vector<Named> controls = everyPage();
    QStringList unnamed;
    int listItems = 0;
    for (const Named& control : controls) {
        if (!interactive(control)) {
            continue;
        }
        listItems += control.role == QAccessible::ListItem;
        if (control.name.trimmed().isEmpty()) {
            unnamed << QStringLiteral("%1 (role %2)")
                           .arg(control.objectName)
                           .arg(static_cast<int>(control.role));
        }
    }
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(", ").toStdString();
    EXPECT_EQ(listItems, 2);  // the two sticks of the open drive list

    // The navigation items are named by their captions.
    EXPECT_EQ(nameOf(controls, "RzGroup2Items0"), "Formatting");
    EXPECT_EQ(nameOf(controls, "RzGroup5Items0"), "Exit");
}

TEST_F(AccessibleTreeTest, FieldsAreNamedByTheirCaptionsAndDrivesInFull) {
    volumes.add('F', u"", u"FAT32", 16'000'000'000, 15'000'000'000);
    start();
    window->RzGroup2Items0Click();
    auto* driveBox = child<QComboBox>("DriveBox");
    const std::vector<Named> controls = visibleControls();
    EXPECT_EQ(nameOf(controls, "DriveBox"), "Device");
    EXPECT_EQ(nameOf(controls, "VolumeLabel"), "Volume Label");
    EXPECT_EQ(nameOf(controls, "FileSystem"), "File System");
    EXPECT_EQ(nameOf(controls, "PBar"), "Progress");
    // The drive list's entries: type, letter, label where there is one, size.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(driveBox->view());
    ASSERT_NE(list, nullptr);
    QStringList entries;
    for (int i = 0; i < list->childCount(); ++i) {
        entries << list->child(i)->text(QAccessible::Name);
    }
    EXPECT_EQ(entries.join(" | ").toStdString(),
              "USB Drive (E:), DATA, 67 MB | USB Drive (F:), 16 GB");
    // The box itself says which drive is chosen.
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(driveBox)->text(QAccessible::Value).toStdString(),
        "USB Drive (E:), DATA, 67 MB");
}

TEST_F(AccessibleTreeTest, NamesFollowTheChosenLanguage) {
    start();
    window->RzGroup2Items0Click();
    // As a language file would: the captions change, and the names with them.
    window->navItem(Nav::Formatting)->setProperty("text", QStringLiteral("Formázás"));
    child<QWidget>("lblvl")->setProperty("Caption", QStringLiteral("&Kötetcímke:"));
    const std::vector<Named> controls = visibleControls();
    EXPECT_EQ(nameOf(controls, "RzGroup2Items0"), "Formázás");
    EXPECT_EQ(nameOf(controls, "VolumeLabel"), "Kötetcímke");
}

// Pictures for a person to look at: the keyboard's focus on a navigation item, skinned and
// not, and on a link text and a picture, which draw no focus of their own.
TEST_F(KeyboardTest, TheFocusIsSavedAsAPicture) {
    startActive();
    QDir().mkpath(QStringLiteral(CALVORA_SCREENSHOT_DIR));
    const auto save = [&](const char* name) {
        QApplication::processEvents();
        const QString file = QStringLiteral(CALVORA_SCREENSHOT_DIR "/%1.png").arg(name);
        EXPECT_TRUE(window->grab().save(file)) << file.toStdString();
    };
    ASSERT_TRUE(tabTo(window->navItem(Nav::Formatting)));
    save("focus-nav");
    window->skin().setActive(true);
    save("focus-nav-skin");
    window->skin().setActive(false);
    window->RzGroup3Items0Click();
    ASSERT_TRUE(tabTo(child<QWidget>("Label7")));
    save("focus-link");
    ASSERT_TRUE(tabTo(child<QWidget>("updateimg")));
    save("focus-picture");
}

}  // namespace
}  // namespace calvora::window::testing
