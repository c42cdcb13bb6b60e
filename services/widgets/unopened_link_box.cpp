/*
 * Tells the user that an address could not be opened. The message in the current language is shown
 * over a read-only line holding the address, already selected and focused so it can be copied.
 * UnopenedLinkBox decodes the constant text, converts CRLF to LF, reads the address as Latin-1 and
 * runs the dialog modally over the active window.
 */
#include "services/widgets/unopened_link_box.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace calvora::services::widgets {
namespace {

// The address line is as wide as the address, within these bounds (a longer one scrolls).
constexpr int kAddressMinimumWidth = 420;
// Longer addresses scroll inside the line instead of widening the dialog further.
constexpr int kAddressMaximumWidth = 720;
// Room added to the text's width for the line edit's frame and margins.
constexpr int kAddressFrameAllowance = 24;

QString fromUtf16(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel* informationIcon(QWidget* parent) {
    auto* icon = new QLabel(parent);
    // Uses the style's message-box icon size, so the icon matches standard message boxes.
    const int size = parent->style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    icon->setPixmap(parent->style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(size));
    icon->setAlignment(Qt::AlignTop);
    return icon;
}

}  // namespace

UnopenedLinkDialog::UnopenedLinkDialog(const QString& text, const QString& address, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("UnopenedLinkDialog"));
    setWindowTitle(QApplication::applicationDisplayName());

    m_text = new QLabel(text, this);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setWordWrap(true);

    m_address = new QLineEdit(address, this);
    m_address->setObjectName(QStringLiteral("address"));
    m_address->setReadOnly(true);
    // For example, text 300 pixels wide gives 324, which is raised to 420. Text 900 pixels wide is
    // capped at 720.
    const int wanted = m_address->fontMetrics().horizontalAdvance(address) + kAddressFrameAllowance;
    m_address->setMinimumWidth(std::clamp(wanted, kAddressMinimumWidth, kAddressMaximumWidth));
    m_address->setCursorPosition(0);
    m_address->selectAll();
    // The message text is also the line's accessible name, so assistive tools announce the address
    // together with what it means.
    m_address->setAccessibleName(text);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* message = new QVBoxLayout;
    message->addWidget(m_text);
    message->addWidget(m_address);
    auto* row = new QHBoxLayout;
    row->addWidget(informationIcon(this));
    row->addLayout(message, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // With a fixed-size constraint, the dialog takes its layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Ctrl+C copies at once; OK stays the default for Enter.
    m_address->setFocus();
    // Enter still presses OK while focus stays on the address.
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
}

QString UnopenedLinkDialog::text() const {
    return m_text->text();
}

QString UnopenedLinkDialog::address() const {
    return m_address->text();
}

UnopenedLinkBox::UnopenedLinkBox(const settings::LanguageManager& languages)
    : m_languages(languages) {}

void UnopenedLinkBox::showUnopenedLink(std::string_view target) {
    QString text =
        fromUtf16(m_languages.decodeText(m_languages.constantText("sThelinkcouldnotbeopened")));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Addresses are encoded URLs: ASCII.
    const QString address =
        QString::fromLatin1(target.data(), static_cast<qsizetype>(target.size()));
    UnopenedLinkDialog dialog(text, address, QApplication::activeWindow());
    // Blocks until the user presses OK or closes the dialog.
    dialog.exec();
}

}  // namespace calvora::services::widgets
