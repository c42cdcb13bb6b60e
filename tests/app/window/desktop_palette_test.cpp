#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <map>

#include "controls/dorvflashinglabel.h"
#include "controls/dorvlabel.h"
#include "main_window_fixture.h"
#include "window/group_bar.h"
#include "window/skin.h"

namespace calvora::window::testing {
namespace {

// A desktop in dark mode: dark grounds, light texts, every role a desktop's palette sets.
QPalette darkPalette() {
    QPalette dark = QApplication::palette();
    const std::pair<QPalette::ColorRole, QColor> roles[] = {
        {QPalette::Window, QColor(0x2a, 0x2e, 0x32)},
        {QPalette::WindowText, QColor(0xfc, 0xfc, 0xfc)},
        {QPalette::Base, QColor(0x1b, 0x1e, 0x20)},
        {QPalette::AlternateBase, QColor(0x23, 0x26, 0x29)},
        {QPalette::Text, QColor(0xfc, 0xfc, 0xfc)},
        {QPalette::Button, QColor(0x31, 0x36, 0x3b)},
        {QPalette::ButtonText, QColor(0xfc, 0xfc, 0xfc)},
        {QPalette::Light, QColor(0x40, 0x46, 0x4c)},
        {QPalette::Midlight, QColor(0x36, 0x3b, 0x40)},
        {QPalette::Mid, QColor(0x62, 0x6c, 0x76)},
        {QPalette::Dark, QColor(0x19, 0x1b, 0x1d)},
        {QPalette::Shadow, QColor(0x10, 0x11, 0x12)},
        {QPalette::Highlight, QColor(0x3d, 0xae, 0xe9)},
        {QPalette::HighlightedText, QColor(0xfc, 0xfc, 0xfc)},
        {QPalette::Link, QColor(0x1d, 0x99, 0xf3)},
        {QPalette::PlaceholderText, QColor(0xa1, 0xa9, 0xb1)},
    };
    for (const auto& [role, colour] : roles) {
        dark.setColor(QPalette::All, role, colour);
    }
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        dark.setColor(QPalette::Disabled, role, QColor(0x6e, 0x74, 0x7a));
    }
    return dark;
}

// The application's palette for the length of a test.
class PaletteScope {
public:
    explicit PaletteScope(const QPalette& palette) : m_before(QApplication::palette()) {
        QApplication::setPalette(palette);
    }
    ~PaletteScope() { QApplication::setPalette(m_before); }

private:
    QPalette m_before;
};

// WCAG's relative luminance and contrast ratio.
double luminance(QRgb rgb) {
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) +
           0.0722 * channel(qBlue(rgb));
}

double contrast(QRgb a, QRgb b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How far the ink of a text stands out: the area's commonest colour is its ground, and the
// text's pixels are those that differ most from it.
double textContrast(const QImage& shot, const QRect& area) {
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++counts[shot.pixel(x, y) | 0xff000000u];
        }
    }
    if (counts.empty()) {
        return 0;
    }
    const QRgb ground =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first;
    double best = 1;
    for (const auto& [rgb, count] : counts) {
        best = std::max(best, contrast(rgb, ground));
    }
    return best;
}

// The part of a widget where its text is drawn, in window coordinates; empty for a widget
// that shows no text.
QRect textArea(QWidget& window, QWidget& widget) {
    QRect area;
    if (auto* item = qobject_cast<TGroupBarItem*>(&widget)) {
        area = item->rect().adjusted(30, 0, 0, 0);  // after the icon
    } else if (qobject_cast<TGroupBarGroup*>(&widget) != nullptr) {
        area = QRect(30, 0, widget.width() - 30, 23);  // the caption strip
    } else if (auto* group = qobject_cast<QGroupBox*>(&widget)) {
        area = QRect(0, 0, group->width(), 16);  // the title
    } else if (auto* label = qobject_cast<controls::Tdorvlabel*>(&widget)) {
        area = label->Caption().trimmed().isEmpty() ? QRect() : label->rect();
    } else if (auto* label = qobject_cast<QLabel*>(&widget)) {
        area = label->text().trimmed().isEmpty() ? QRect() : label->rect();
    } else if (auto* button = qobject_cast<QAbstractButton*>(&widget)) {
        area = button->text().isEmpty() ? QRect() : button->rect();
    } else if (auto* box = qobject_cast<QComboBox*>(&widget)) {
        area = box->currentText().isEmpty() ? QRect() : box->rect().adjusted(26, 3, -20, -3);
    } else if (auto* edit = qobject_cast<QLineEdit*>(&widget)) {
        area = edit->text().isEmpty() ? QRect() : edit->rect().adjusted(3, 3, -3, -3);
    }
    if (area.isEmpty()) {
        return {};
    }
    return QRect(widget.mapTo(&window, area.topLeft()), area.size()) & window.rect();
}

class DesktopPaletteTest : public MainWindowTest {
protected:
    void skinOff() {
        auto* cbSkin = child<QCheckBox>("cbSkin");
        if (cbSkin->isChecked()) {
            cbSkin->click();
        }
        ASSERT_FALSE(window->skin().Active());
    }
    // Every text of every page, the bars' included, stands out from its ground; each page is
    // saved as a picture with the prefix.
    void expectEveryTextReadable(const QString& prefix) {
        child<QLineEdit>("VolumeLabel")->setText(QStringLiteral("DEMO"));
        auto* pages = child<QStackedWidget>("PageControl");
        QDir().mkpath(QStringLiteral(CALVORA_SCREENSHOT_DIR));
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            const QImage shot = window->grab().toImage();
            shot.save(QStringLiteral(CALVORA_SCREENSHOT_DIR "/%1-%2.png")
                          .arg(prefix, pages->widget(i)->objectName()));
            for (QWidget* widget : window->findChildren<QWidget*>()) {
                const QRect area = textArea(*window, *widget);
                // A disabled control's text is meant to recede.
                if (!widget->isVisible() || !widget->isEnabled() || area.isEmpty()) {
                    continue;
                }
                const std::string where = pages->widget(i)->objectName().toStdString() + ": " +
                                          widget->metaObject()->className() + " " +
                                          widget->objectName().toStdString();
                // The flashing label's text fades into its ground and back by design: it is
                // the fade's start that must stand out.
                if (auto* flashing = qobject_cast<controls::Tdorvflashinglabel*>(widget)) {
                    EXPECT_GE(contrast(flashing->FlashColor().rgb(), flashing->Color().rgb()), 3.0)
                        << where;
                    continue;
                }
                EXPECT_GE(textContrast(shot, area), 3.0) << where;
            }
        }
    }
    // The pages and the bars lie on the desktop's own ground.
    void expectTheDesktopsGround(const QPalette& desktop) {
        const std::string ground = desktop.color(QPalette::Window).name().toStdString();
        EXPECT_EQ(pixelOf("PageControl", {394, 3}), ground);
        EXPECT_EQ(pixelOf("panBottom", {300, 20}), ground);
    }
    // The colour the window shows at a point of one of its widgets.
    std::string pixelOf(const char* name, QPoint point) {
        const QImage shot = window->grab().toImage();
        const QPoint at = child<QWidget>(name)->mapTo(window.get(), point);
        return QColor(shot.pixel(at)).name().toStdString();
    }
};

TEST_F(DesktopPaletteTest, WithoutTheSkinADarkDesktopGivesLightTextsOnDarkGrounds) {
    PaletteScope dark(darkPalette());
    start();
    skinOff();
    expectTheDesktopsGround(darkPalette());
    expectEveryTextReadable(QStringLiteral("dark"));
}

// The desktop switching to dark mode while the program runs.
TEST_F(DesktopPaletteTest, WithoutTheSkinTheWindowFollowsTheDesktopChangingItsPalette) {
    start();
    skinOff();
    expectEveryTextReadable(QStringLiteral("light"));
    PaletteScope dark(darkPalette());
    QApplication::processEvents();
    expectTheDesktopsGround(darkPalette());
    expectEveryTextReadable(QStringLiteral("dark-later"));
}

// The skin keeps its own colours on a dark desktop, and gives them back when it is switched off.
TEST_F(DesktopPaletteTest, TheSkinKeepsItsColoursOnADarkDesktopAndGivesThemBack) {
    PaletteScope dark(darkPalette());
    start();
    ASSERT_TRUE(window->skin().Active());
    expectEveryTextReadable(QStringLiteral("dark-skin"));
    EXPECT_EQ(pixelOf("PageControl", {394, 3}), "#ffffff");
    skinOff();
    expectTheDesktopsGround(darkPalette());
}

// Without the skin the colours the form fixes stay on a light desktop: the navy items, the red
// "Donate", the bold blue Home text, the red failure text and the flash's blue.
TEST_F(DesktopPaletteTest, WithoutTheSkinTheColoursTheFormFixesStay) {
    start();
    skinOff();
    const QColor navy(0x00, 0x00, 0x80);
    for (TfrmMain::NavItem item :
         {TfrmMain::NavItem::Start, TfrmMain::NavItem::Formatting, TfrmMain::NavItem::Settings,
          TfrmMain::NavItem::Help, TfrmMain::NavItem::About, TfrmMain::NavItem::Exit}) {
        EXPECT_EQ(window->navItem(item)->color(), navy) << static_cast<int>(item);
    }
    EXPECT_EQ(window->navItem(TfrmMain::NavItem::Donate)->color().red(), 0xd0);
    auto* label1 = child<QLabel>("Label1");
    EXPECT_EQ(label1->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_TRUE(label1->font().bold());
    EXPECT_EQ(child<controls::Tdorvlabel>("lblprogress")->ForegroundColor(), QColor(Qt::red));
    EXPECT_EQ(child<controls::Tdorvflashinglabel>("lblrecflshng")->FlashColor(), QColor(Qt::blue));
    QDir().mkpath(QStringLiteral(CALVORA_SCREENSHOT_DIR));
    window->grab().save(QStringLiteral(CALVORA_SCREENSHOT_DIR "/skin-off-fixed-colours.png"));
}

}  // namespace
}  // namespace calvora::window::testing
