/*
 * Tests the licence window built over the shared language manager: its size, look and text, and
 * the check box that stays hidden and only stores the caller's choice. They also check that Next
 * ends a modal showing, and that the Hungarian file replaces the whole agreement and English
 * brings the built-in text back. Each test builds its own Languages, so a language switch in one
 * test does not reach the others.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include "services/widgets/Unit_license.h"
#include "settings/translatable_lists.h"
#include "widgets_test_support.h"

namespace calvora::services::widgets {
namespace {

TEST(TfrmLicenseAgreement, HasItsLayoutAndAHiddenBoxThatOnlyMirrorsTheChoice) {
    testing::Languages languages;
    TfrmLicenseAgreement window(languages.manager);
    window.show();

    EXPECT_EQ(window.size(), QSize(599, 403));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("License Agreement"));
    auto* text = window.findChild<QTextEdit*>(QStringLiteral("RichEditLicense"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_TRUE(text->font().bold());
    EXPECT_EQ(text->font().pixelSize(), 13);
    EXPECT_EQ(text->palette().color(QPalette::Text), QColor(Qt::blue));
    EXPECT_EQ(text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_TRUE(text->toPlainText().startsWith(QStringLiteral("END-USER LICENCE AGREEMENT")));
    // The text fills the window height except a 45-pixel strip left for the button: 403 - 45 =
    // 358.
    EXPECT_EQ(text->height(), 403 - 45);

    auto* box = window.findChild<QCheckBox*>(QStringLiteral("CheckBoxLicense"));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isVisible());
    EXPECT_FALSE(box->isEnabled());
    // Both values are set in turn, so the getter is shown to follow the setter in each direction
    // and not just keep its first state; the box stays hidden throughout.
    for (const bool checked : {true, false}) {
        window.setCheckBoxLicense(checked);
        EXPECT_EQ(window.checkBoxLicense(), checked);
        EXPECT_FALSE(box->isVisible());
    }
    auto* next = window.findChild<QPushButton*>(QStringLiteral("btnClose"));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->text(), QStringLiteral("&Next >>"));
    EXPECT_TRUE(testing::saveScreenshot(window, QStringLiteral("license_agreement")));
}

TEST(TfrmLicenseAgreement, NextEndsTheModalShowing) {
    testing::Languages languages;
    TfrmLicenseAgreement window(languages.manager);
    bool clicked = false;
    // The zero-delay timer fires only once showModally has entered its own event loop, so the
    // lambda sees the window visible, and its click must end that loop for showModally to return.
    QTimer::singleShot(0, &window, [&] {
        clicked = window.isVisible();
        window.findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
    });
    window.showModally();
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(window.isVisible());
}

TEST(TfrmLicenseAgreement, TheHungarianFileReplacesTheWholeText) {
    testing::Languages languages;
    TfrmLicenseAgreement window(languages.manager);
    languages.manager.setCurrentLanguageId(settings::kLangHungarian);
    auto* text = window.findChild<QTextEdit*>(QStringLiteral("RichEditLicense"));
    EXPECT_TRUE(text->toPlainText().startsWith(QString::fromUtf8("VÉGFELHASZNÁLÓI")));
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("Licencszerződés"));
    EXPECT_EQ(window.findChild<QPushButton*>(QStringLiteral("btnClose"))->text(),
              QString::fromUtf8("&Tovább >>"));
    window.show();
    EXPECT_TRUE(testing::saveScreenshot(window, QStringLiteral("license_agreement_hu")));
    // Switching back to English must restore the built-in agreement text exactly, not leave the
    // Hungarian one in place.
    languages.manager.setCurrentLanguageId(settings::kLangEnglishUs);
    EXPECT_EQ(text->toPlainText(), TfrmLicenseAgreement::englishAgreement());
}

}  // namespace
}  // namespace calvora::services::widgets
