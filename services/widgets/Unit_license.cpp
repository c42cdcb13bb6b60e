/*
 * Builds the fixed-size license dialog: a read-only text view with the English agreement above a
 * bottom panel holding a hidden, disabled check box and the Next button, which accepts the dialog.
 * A language controller is set up last over the dialog and the form's translatable list.
 * showModally centres the dialog on the primary screen, scrolls the text to its start and blocks
 * until it closes.
 */
#include "services/widgets/Unit_license.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>

#include "settings/translatable_lists.h"

namespace calvora::services::widgets {
namespace {

constexpr int kWidth = 599;
constexpr int kHeight = 403;
constexpr int kBottomPanelHeight = 45;

}  // namespace

QString TfrmLicenseAgreement::englishAgreement() {
    return QStringLiteral(
        "END-USER LICENCE AGREEMENT\n"
        "\n"
        "Calvora is free software. You may use it at no cost, at home and at work, on as many "
        "computers as you like, and you may pass on unchanged copies of it to others.\n"
        "\n"
        "1. What the program does. Calvora formats the drive you choose. Formatting erases "
        "every file on that drive. Check the drive letter and back up what you want to keep "
        "before you press \"Format Disk\".\n"
        "\n"
        "2. No warranty. The program is provided \"as is\", without any warranty, express or "
        "implied, including fitness for a particular purpose. You use it at your own risk.\n"
        "\n"
        "3. No liability. The author is not liable for any lost data, damaged media or other "
        "loss that results from using or being unable to use the program.\n"
        "\n"
        "4. Copies. You may not sell the program or pass it off as your own work. Copies you "
        "hand on must include this agreement.\n"
        "\n"
        "5. Updates. The program may ask the author's server whether a newer version exists. "
        "Nothing about you or your files is sent.\n"
        "\n"
        "By pressing \"Next >>\" you accept this agreement. If you do not accept it, close the "
        "program and remove it.");
}

// With CustomizeWindowHint only the listed hints apply, so the title bar keeps its close button
// and has no minimize or maximize button.
TfrmLicenseAgreement::TfrmLicenseAgreement(settings::LanguageManager& languages, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmLicenseAgreement"));
    setWindowTitle(QStringLiteral("License Agreement"));
    setFixedSize(kWidth, kHeight);

    m_richEditLicense = new QTextEdit(this);
    m_richEditLicense->setObjectName(QStringLiteral("RichEditLicense"));
    m_richEditLicense->setReadOnly(true);
    m_richEditLicense->setFrameShape(QFrame::Box);
    m_richEditLicense->setFrameShadow(QFrame::Plain);
    m_richEditLicense->setLineWidth(1);
    m_richEditLicense->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(QStringLiteral("serif"));
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(13);
    font.setBold(true);
    m_richEditLicense->setFont(font);
    QPalette palette = m_richEditLicense->palette();
    palette.setColor(QPalette::Text, QColor(0x00, 0x00, 0xff));
    m_richEditLicense->setPalette(palette);
    // setPlainText, so the agreement's quotes and numbering show as typed and no markup is read.
    m_richEditLicense->setPlainText(englishAgreement());

    auto* bottomPanel = new QWidget(this);
    bottomPanel->setObjectName(QStringLiteral("Panel1"));
    bottomPanel->setFixedHeight(kBottomPanelHeight);
    m_checkBoxLicense = new QCheckBox(QStringLiteral("Show License"), bottomPanel);
    m_checkBoxLicense->setObjectName(QStringLiteral("CheckBoxLicense"));
    // The check box is disabled and hidden, yet setCheckBoxLicense and checkBoxLicense still set
    // and read its state.
    m_checkBoxLicense->setEnabled(false);
    m_checkBoxLicense->hide();
    m_btnClose = new QPushButton(QStringLiteral("&Next >>"), bottomPanel);
    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    m_btnClose->setDefault(true);
    m_btnClose->setMinimumWidth(90);
    // Next accepts the dialog, so exec in showModally returns Accepted; closing it from the title
    // bar rejects it instead.
    connect(m_btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });

    auto* panelLayout = new QHBoxLayout(bottomPanel);
    panelLayout->setContentsMargins(8, 8, 10, 8);
    panelLayout->addWidget(m_checkBoxLicense);
    panelLayout->addStretch();
    panelLayout->addWidget(m_btnClose);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_richEditLicense);
    layout->addWidget(bottomPanel);

    // Created after every child with an object name exists, and destroyed with the dialog through
    // the unique_ptr.
    m_languageController = std::make_unique<settings::widgets::TDKLanguageController>(
        *this, languages, settings::frmLicenseAgreementTranslatables());
}

TfrmLicenseAgreement::~TfrmLicenseAgreement() = default;

void TfrmLicenseAgreement::setCheckBoxLicense(bool checked) {
    m_checkBoxLicense->setChecked(checked);
}

bool TfrmLicenseAgreement::checkBoxLicense() const {
    return m_checkBoxLicense->isChecked();
}

void TfrmLicenseAgreement::showModally() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Moves the dialog so its own centre lands on the centre of the screen area left free by
        // taskbars and docks; without a primary screen the position stays as it is.
        move(screen->availableGeometry().center() - rect().center());
    }
    // The cursor goes to the start so that a dialog shown again opens scrolled to the top of the
    // text.
    m_richEditLicense->moveCursor(QTextCursor::Start);
    exec();
}

void TfrmLicenseAgreement::btnCloseClick() {
    accept();
}

}  // namespace calvora::services::widgets
