// The window in Hungarian, page by page: every text it shows comes from the language file (or
// is data: numbers, drive letters, names), and every caption fits its box.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>

#include "app/log_files.h"
#include "app/report_translation.h"
#include "controls/dorvlabel.h"
#include "drives/Tdorvdrivescombox.h"
#include "language_file_texts.h"
#include "main_window_fixture.h"
#include "platform/linux/linux_drive_shell.h"
#include "window/group_bar.h"

namespace calvora::window::testing {
namespace {

using platform::fake::CallbackStep;

class HungarianWindowTest : public MainWindowTest {
protected:
    HungarianWindowTest() {
        systemLanguage.defaultLangId = 1038;
        const char* source = std::getenv("CALVORA_SOURCE_DIR");
        QFile file(QString::fromLocal8Bit(source != nullptr ? source : ".") +
                   "/resources/languages/magyar.lng");
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "CALVORA_SOURCE_DIR is not set";
        m_file = file.readAll().toStdString();
        tree.files[location.programFolder() + "languages/magyar.lng"] = m_file;
    }

    void learnTheFile() { m_texts.learnFile(m_file, languages); }

    // Every line of a text is the language file's.
    void expectFromTheFile(const QString& text, const std::string& where) const {
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            EXPECT_TRUE(m_texts.known(line)) << where << " shows \"" << line.toStdString() << "\"";
        }
    }

    // The texts a widget shows, its hint among them.
    static QStringList textsOf(QWidget& widget) {
        if (qobject_cast<drives::Tdorvdrivescombox*>(&widget) == nullptr) {
            QStringList texts = captionsOf(widget);
            // A caption cut to its page ("...") is the start of its hint, which is checked.
            texts.removeIf([&widget](const QString& caption) {
                const bool cut = caption.endsWith(QChar(0x2026));
                EXPECT_TRUE(!cut || widget.toolTip().startsWith(caption.chopped(1)))
                    << caption.toStdString();
                return cut;
            });
            return texts << widget.toolTip();
        }
        // Every entry of the drive list as it is drawn ("USB Drive (G:) – 3 partitions"), as it
        // is read out ("USB Drive (G:), DATA, 67 MB") and as the hint shows the selected one,
        // in its pieces.
        auto* box = static_cast<drives::Tdorvdrivescombox*>(&widget);
        static const QRegularExpression letter(QStringLiteral(" \\([A-Z]:\\)"));
        static const QRegularExpression pieces(QStringLiteral(" \u2013 |, "));
        QStringList entries{box->toolTip()};
        for (int i = 0; i < box->count(); ++i) {
            entries << box->entryText(box->itemText(i).at(0).toLatin1())
                    << box->itemData(i, Qt::AccessibleTextRole).toString();
        }
        QStringList shown;
        for (QString entry : entries) {
            shown << entry.remove(letter).split(pieces);
        }
        return shown;
    }

    static QStringList captionsOf(QWidget& widget) {
        if (auto* label = qobject_cast<controls::Tdorvlabel*>(&widget)) {
            return {label->Caption()};
        }
        if (auto* label = qobject_cast<QLabel*>(&widget)) {
            return {label->text()};
        }
        if (auto* button = qobject_cast<QAbstractButton*>(&widget)) {
            return {button->text().remove(QLatin1Char('&'))};
        }
        if (auto* group = qobject_cast<QGroupBox*>(&widget)) {
            return {group->title()};
        }
        if (auto* item = qobject_cast<TGroupBarItem*>(&widget)) {
            return {item->text()};
        }
        if (auto* group = qobject_cast<TGroupBarGroup*>(&widget)) {
            return {group->title()};
        }
        return {};
    }

    // A caption that does not wrap needs its whole line inside its box.
    static void expectFits(QWidget& widget, const std::string& where) {
        int needed = 0;
        if (auto* box = qobject_cast<QCheckBox*>(&widget)) {
            needed = box->sizeHint().width();
        } else if (auto* button = qobject_cast<QAbstractButton*>(&widget)) {
            needed = button->fontMetrics().horizontalAdvance(button->text()) + 8;
        } else if (auto* caption = qobject_cast<controls::Tdorvlabel*>(&widget)) {
            for (const QString& line : caption->Caption().split(QLatin1Char('\n'))) {
                needed = std::max(needed, caption->fontMetrics().horizontalAdvance(line));
            }
        } else if (auto* label = qobject_cast<QLabel*>(&widget);
                   label != nullptr && !label->wordWrap() && label->pixmap().isNull()) {
            for (const QString& line : label->text().split(QLatin1Char('\n'))) {
                needed = std::max(needed, label->fontMetrics().horizontalAdvance(line));
            }
        }
        EXPECT_LE(needed, widget.width()) << where << " is cut";
        // A text that wraps needs all its lines inside its box.
        if (auto* label = qobject_cast<QLabel*>(&widget);
            label != nullptr && label->wordWrap() && !label->text().isEmpty()) {
            EXPECT_LE(label->heightForWidth(label->width()), label->height())
                << where << " is cut at its foot";
        }
        // A label that grows with its text must still end inside its page.
        if (const QWidget* page = widget.parentWidget(); page != nullptr && needed > 0) {
            EXPECT_LE(widget.x() + needed, page->width()) << where << " runs off its page";
        }
    }

    // Every visible text of the page on show.
    void checkPage(const QString& name) {
        QDir().mkpath(QStringLiteral(CALVORA_SCREENSHOT_DIR));
        window->grab().save(QStringLiteral(CALVORA_SCREENSHOT_DIR "/hu-%1.png").arg(name));
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            if (!widget->isVisible() || widget->objectName().startsWith(QLatin1String("qt_"))) {
                continue;
            }
            const std::string where =
                name.toStdString() + ": " + widget->objectName().toStdString();
            for (const QString& text : textsOf(*widget)) {
                expectFromTheFile(text, where);
            }
            expectFits(*widget, where);
        }
    }

    // A run that fails, on its Finish page and back on the Formatter page.
    void checkAFailedRun(const QString& name) {
        click("doFrmtDsk");
        window->Timer1Timer();
        checkPage(QStringLiteral("finish-") + name);
        click("btnConclusion");
        window->RzGroup2Items0Click();
        checkPage(QStringLiteral("formatter-") + name);
    }

    // The names the Linux shell gives: the label, or the drive's type ("USB Drive (G:)").
    void nameDrivesAsLinuxDoes() {
        platform::linux_os::LinuxDriveShell linuxShell(volumes);
        for (const auto& [letter, drive] : volumes.drives) {
            const std::string root{letter, ':', '\\'};
            driveShell.names[root] = linuxShell.displayName(root);
        }
    }

    std::string m_file;
    LanguageFileTexts m_texts;
};

TEST_F(HungarianWindowTest, EveryPageShowsOnlyTheLanguageFilesTextsAndEveryCaptionFits) {
    volumes.add('F', u"UBUNTU", u"iso9660", 1024 * 1024 * 1024, 0);
    // Sticks without a label, named by their type, each with a mark the layout reader gives.
    const std::pair<char, const char*> marked[] = {
        {'G', "an ISO 9660 image on the whole disk"},
        {'H', "3 partitions"},
        {'J', "a hybrid ISO image with 2 partitions"},
        {'K', "a hybrid ISO image with 1 partition"},
        {'L', "a partition table without partitions"},
        {'M', "a partition table with no recognisable file system"},
        {'N', "one partition on 40% of the medium"},
    };
    for (const auto& [letter, mark] : marked) {
        volumes.add(letter, u"", u"FAT32", 64 * 1024 * 1024, 0);
        layouts.layouts[letter] = mark;
    }
    layouts.layouts['F'] = "an ISO 9660 image on the whole disk";
    // Its hint then says why "Enable Compression" cannot be ticked.
    compressionAvailable = false;
    volumes.add('R', u"", u"tmpfs", 64 * 1024 * 1024, 64 * 1024 * 1024).type =
        platform::DriveTypeCode::RamDisk;
    nameDrivesAsLinuxDoes();
    start();
    learnTheFile();
    auto* pages = child<QStackedWidget>("PageControl");
    const std::pair<TfrmMain::Page, const char*> shown[] = {
        {TfrmMain::TabSheet1, "home"},         {TfrmMain::TabSheet6, "settings"},
        {TfrmMain::TabSheet7, "about"},        {TfrmMain::TabSheet8, "donate"},
        {TfrmMain::TabSheet9, "recommend"},    {TfrmMain::TabSheet11, "help"},
        {TfrmMain::TabSheet13, "translation"},
    };
    for (const auto& [page, name] : shown) {
        pages->setCurrentIndex(page);
        checkPage(QString::fromLatin1(name));
    }
    // The Formatter page with a stick that can be given back whole.
    window->RzGroup2Items0Click();
    auto* driveBox = child<drives::Tdorvdrivescombox>("DriveBox");
    driveBox->setDrive(QLatin1Char('F'));
    checkPage(QStringLiteral("formatter"));
    driveBox->showPopup();
    QApplication::processEvents();
    driveBox->view()->window()->grab().save(
        QStringLiteral(CALVORA_SCREENSHOT_DIR "/hu-drive-list.png"));
    driveBox->hidePopup();

    // A run the engine refuses (the drive is in use), on its Finish page and back on the
    // Formatter page.
    child<drives::Tdorvdrivescombox>("DriveBox")->setDrive(QLatin1Char('E'));
    volumes.drives['E'].inUse = true;
    QTest::keyClicks(child<QLineEdit>("VolumeLabel"), QStringLiteral("demo"));
    checkAFailedRun(QStringLiteral("in-use"));
}

// Why a drive could not be powered off, in the Hungarian window.
TEST_F(HungarianWindowTest, SafelyRemoveTellsWhyInTheLanguageFilesWords) {
    nameDrivesAsLinuxDoes();
    start();
    learnTheFile();
    window->RzGroup2Items0Click();
    QTest::keyClicks(child<QLineEdit>("VolumeLabel"), QStringLiteral("demo"));
    click("doFrmtDsk");
    const std::string reasons[] = {
        "/dev/sdb is not a USB drive",       "/dev/sdb1 is mounted; unmount it first",
        "the disk service is not installed", "udisks refused",
        "a reason no language file knows",
    };
    for (const std::string& reason : reasons) {
        powerOff.answer = {false, reason};
        click("btnSafelyRemove");
        ASSERT_FALSE(dialogs.shown.empty());
        expectFromTheFile(dialogs.shown.back().section(QStringLiteral(": "), 1), reason);
    }
}

// Why a format failed, as the format library's last line says it: in the progress label and on
// the Finish page, in the language file's words, or the file's pointer to the report.
TEST_F(HungarianWindowTest, AFailedFormatSaysWhyInTheLanguageFilesWords) {
    nameDrivesAsLinuxDoes();
    start();
    learnTheFile();
    const std::string reasons[] = {
        "E:\\ (/dev/sdb1) is write-protected: release its lock switch, or use another medium. "
        "Nothing was written.",
        "E:\\ (/dev/sdb1) is in use: close the programs that use it, or unmount it, and try again.",
        "Administrator rights are needed to format E:\\ (/dev/sdb1): the password was not given. "
        "Nothing was written.",
        "The drive now reads back as no file system that can be read.",
        "The drive now reads back as FAT32 \"DATA\".",
        "Stopped at your request before anything was written: the drive is as it was.",
        "mkfs.fat: a line no language file knows",
        // Last, so that the screenshots show a reason longer than one line.
        "E:\\ (/dev/sdb1) lies on the disk that holds the running system and is never "
        "formatted.",
    };
    for (const std::string& reason : reasons) {
        library.script = {CallbackStep::output(reason), CallbackStep::finished(false)};
        window->RzGroup2Items0Click();
        child<QLineEdit>("VolumeLabel")->setText(QStringLiteral("DEMO"));
        checkAFailedRun(QStringLiteral("failed"));
    }
}

// The saved report of a run in Hungarian: the format library's lines are rewritten from the
// language file, the engine's by the report's own pairs.
TEST_F(HungarianWindowTest, TheSavedReportHasNoEnglishLineOfTheFormatLibrary) {
    nameDrivesAsLinuxDoes();
    start();
    learnTheFile();
    for (const app::ReportPair& pair : app::hungarianReportPairs()) {
        m_texts.learnPart(QString::fromStdU16String(languages.decodeText(pair.newText)));
    }
    const char* const lines[] = {
        "Checking for bad and fake capacity: writing a test pattern over all 64.0 MiB of E:\\ "
        "(/dev/sdx1)",
        "Test pattern written in 1.7 s (40 MB/s); reading it back",
        "Test pattern read back in 0.2 s (272 MB/s)",
        "Every one of the 16384 blocks of 4 KiB read back as written: no bad blocks, and the "
        "drive holds all 64.0 MiB it claims.",
        "Writing zeros over all 64.0 MiB of E:\\ (/dev/sdx1)",
        "Zeros written in 1.2 s (53 MB/s, direct writes)",
        "Zeros written in 0.00 s (holes in the image)",
        "Creating FAT32, clusters of 512 bytes on /dev/sdx1 with /usr/sbin/mkfs.fat",
        "Using the whole disk /dev/sdx (64.0 MiB); it held 3 partitions.",
        "Wrote a new MBR partition table: one partition from 1 MiB to the end (63.0 MiB, FAT32)",
    };
    library.script.clear();
    for (const char* line : lines) {
        library.script.push_back(CallbackStep::output(line));
    }
    library.script.push_back(CallbackStep::finished(true));
    window->RzGroup2Items0Click();
    child<QLineEdit>("VolumeLabel")->setText(QStringLiteral("DEMO"));
    click("doFrmtDsk");

    QFile saved(QString::fromStdString(logLocation.logFolder() + app::dayLogName(clock.date)));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    const QString report = QString::fromStdU16String(languages.decodeText(bytes.toStdString()));
    // The report's heading is its name, as the rewrite has always left it.
    const QString heading = QStringLiteral("USB DISK REPORT");
    for (const QString& line : report.split(QStringLiteral("\r\n"))) {
        if (line.trimmed() != heading) {
            EXPECT_TRUE(m_texts.known(line)) << "the report holds \"" << line.toStdString() << "\"";
        }
    }
}

// A day log that cannot be saved, nor read back at the conclusion, is told in Hungarian.
TEST_F(HungarianWindowTest, ADayLogThatCannotBeSavedIsToldInTheLanguageFilesWords) {
    nameDrivesAsLinuxDoes();
    start();
    learnTheFile();
    // A file where the log folder should be.
    QDir(QString::fromStdString(logLocation.logFolder())).removeRecursively();
    QFile blocker(QString::fromStdString(logLocation.logFolder()).chopped(1));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    window->RzGroup2Items0Click();
    child<QLineEdit>("VolumeLabel")->setText(QStringLiteral("DEMO"));
    click("doFrmtDsk");
    window->Timer1Timer();
    click("btnConclusion");
    std::vector<QString> errors;
    for (const QString& box : dialogs.shown) {
        if (box.startsWith(QStringLiteral("error: "))) {
            errors.push_back(box.mid(7));
        }
    }
    ASSERT_EQ(errors.size(), 2u);
    for (const QString& error : errors) {
        expectFromTheFile(error, "the error box");
    }
}

}  // namespace
}  // namespace calvora::window::testing
