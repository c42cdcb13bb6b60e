/*
 * Tests the recommendation window: its fixed layout and pictures, an Image3 click that opens a
 * home page chosen by an index read at that moment, its Hungarian captions, and that every entry
 * in both service windows' translatable lists names a component that exists. The fixture gives the
 * window a lambda over its own index member, so a test changes the index between clicks without
 * rebuilding the window. Image3 receives real press and release events through click, so
 * ClickableImage's event handling runs rather than a direct method call.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "platform/fake/fake_shell_open.h"
#include "services/widgets/Unit_license.h"
#include "services/widgets/Unit_recommenddlg.h"
#include "services/widgets/clickable_image.h"
#include "settings/translatable_lists.h"
#include "widgets_test_support.h"

namespace calvora::services::widgets {
namespace {

// A left click in the middle of the widget, as the window system delivers it.
void click(QWidget* widget) {
    // Positions are in widget coordinates; the global point is derived from them so the event
    // matches what the window system would send.
    const QPointF centre = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(centre);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The press carries the left button in its button state; the release carries none, because
        // the button is already up.
        QMouseEvent event(type, centre, global, Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    }
}

struct RecommendFixture {
    testing::Languages languages;
    platform::fake::FakeShellOpen shell;
    links::OutsideLinks links{shell};
    int index = 0;
    // Declared last, so shell, links and index exist before the window captures them; the lambda
    // reads index on every call, not once.
    TfrmRecommendDlg window{languages.manager, links, [this] { return index; }};
};

TEST(TfrmRecommendDlg, PresentsTheOtherProductOnTop) {
    RecommendFixture f;
    f.window.show();
    EXPECT_EQ(f.window.size(), QSize(501, 198));
    EXPECT_EQ(f.window.windowTitle(), QStringLiteral("Product"));
    EXPECT_TRUE(f.window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(f.window.isModal());
    auto* name = f.window.findChild<QLabel*>(QStringLiteral("Label1"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("DORV File Shredder"));
    EXPECT_TRUE(name->font().bold());
    EXPECT_EQ(name->palette().color(QPalette::WindowText), QColor(0, 0, 0x80));
    EXPECT_EQ(f.window.findChild<QLabel*>(QStringLiteral("Label6"))->text(),
              QStringLiteral("OS: Windows 8.1,  8,  7,  XP,  Vista ... etc"));
    EXPECT_TRUE(f.window.findChild<QLabel*>(QStringLiteral("Label2"))
                    ->text()
                    .endsWith(QStringLiteral("selectable patterns before deletion. ")));
    for (const char* picture : {"Image1", "Image2", "Image3"}) {
        auto* label = f.window.findChild<QLabel*>(QLatin1String(picture));
        ASSERT_NE(label, nullptr) << picture;
        EXPECT_FALSE(label->pixmap().isNull()) << picture;
    }
    EXPECT_EQ(f.window.findChild<QLabel*>(QStringLiteral("Image3"))->toolTip(),
              QStringLiteral("Visit the website ..."));
    EXPECT_TRUE(testing::saveScreenshot(f.window, QStringLiteral("recommendation")));

    f.window.findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
    EXPECT_FALSE(f.window.isVisible());
}

TEST(TfrmRecommendDlg, ClickingImage3OpensThePageOfTheLanguageBoxIndexAtThatMoment) {
    RecommendFixture f;
    f.window.show();
    auto* image = f.window.findChild<ClickableImage*>(QStringLiteral("Image3"));
    ASSERT_NE(image, nullptr);
    // -1 opens nothing, 0 and 1 open the English home page, and 2 opens the Hungarian one.
    const std::pair<int, std::vector<std::string>> cases[] = {
        {-1, {}},
        {0, {"https://www.calvora.example/"}},
        {1, {"https://www.calvora.example/"}},
        {2, {"https://www.calvora.example/home-h.html"}},
    };
    for (const auto& [index, expected] : cases) {
        // Cleared for each case, so each expectation covers only what that click opened.
        f.shell.opened.clear();
        f.index = index;
        click(image);
        EXPECT_EQ(f.shell.opened, expected) << "index " << index;
    }
}

TEST(TfrmRecommendDlg, TheHungarianFileTranslatesIt) {
    RecommendFixture f;
    f.languages.manager.setCurrentLanguageId(settings::kLangHungarian);
    EXPECT_EQ(f.window.windowTitle(), QString::fromUtf8("Termék"));
    EXPECT_EQ(f.window.findChild<QPushButton*>(QStringLiteral("btnClose"))->text(),
              QString::fromUtf8("Bezárás"));
    EXPECT_EQ(f.window.findChild<QLabel*>(QStringLiteral("Image3"))->toolTip(),
              QString::fromUtf8("A weboldal megtekintése ..."));
    f.window.show();
    EXPECT_TRUE(testing::saveScreenshot(f.window, QStringLiteral("recommendation_hu")));
}

TEST(ServiceWindows, EveryTranslatableComponentExists) {
    RecommendFixture f;
    TfrmLicenseAgreement license(f.languages.manager);
    // Each window is paired with the list of components its language controller must translate.
    const std::pair<QWidget*, settings::TranslatableList> windows[] = {
        {&f.window, settings::frmRecommendDlgTranslatables()},
        {&license, settings::frmLicenseAgreementTranslatables()},
    };
    for (const auto& [window, list] : windows) {
        // A controller built only to report list entries whose component it cannot find in the
        // window.
        settings::widgets::TDKLanguageController probe(*window, f.languages.manager, list);
        EXPECT_TRUE(probe.missingComponents().isEmpty())
            << probe.missingComponents().join(QLatin1Char(' ')).toStdString();
    }
}

}  // namespace
}  // namespace calvora::services::widgets
