/*
 * A combo box whose entries are drive letters. m_list decides which letters exist and which one is
 * selected. fillItems copies those letters into the model as one-letter items and records the odd
 * partition layouts. Every visible text (closed box, drop-down rows, tooltip, popup width) and the
 * spoken description is composed from the letter on demand, so option and translation changes need
 * only a repaint. Heights come from the font's line height and the icon size. applyHeights fixes
 * the box height and refills the entries once they have been filled for the first time.
 */
#include "drives/Tdorvdrivescombox.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "drive_icons.h"

namespace calvora::drives {
namespace {

// Frame of the closed box around its entry.
constexpr int kFrameHeight = 6;

// Draws the entries of the drop-down list through the box's own drawing.
class EntryDelegate final : public QStyledItemDelegate {
public:
    // The box is the delegate's QObject parent, so the box deletes the delegate and m_box stays
    // valid while the delegate exists.
    explicit EntryDelegate(Tdorvdrivescombox* box) : QStyledItemDelegate(box), m_box(box) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        painter->fillRect(option.rect,
                          option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
        painter->setPen(
            option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        // Only the first character of the item is used: it is the drive letter, and the box
        // composes the rest.
        const QString letter = index.data(Qt::DisplayRole).toString();
        if (!letter.isEmpty()) {
            m_box->drawEntry(*painter, option.rect, letter.at(0).toLatin1());
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // Every row is entryHeight tall, whatever its contents.
        return QSize(option.rect.width(), m_box->entryHeight());
    }

private:
    Tdorvdrivescombox* m_box;
};

// The entries hold their letters; what a screen reader says of an entry is composed when it
// asks, as the drawn text is when an entry is drawn.
class DriveEntries final : public QStandardItemModel {
public:
    // The translation is held by reference to the box's own member. A later setTranslation on the
    // box therefore changes what this model speaks without rebuilding the model.
    DriveEntries(platform::Volumes& volumes, const DriveListTranslation& translate, QObject* parent)
        : QStandardItemModel(parent), m_volumes(volumes), m_translate(translate) {}

    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::AccessibleTextRole) {
            const QString letter = QStandardItemModel::data(index, Qt::DisplayRole).toString();
            // Only one-letter items are described; anything else falls back to the stored data.
            if (letter.size() == 1 && letter.at(0).isLetter()) {
                return QString::fromStdU16String(
                    describeDrive(letter.at(0).toLatin1(), m_volumes, m_translate));
            }
        }
        return QStandardItemModel::data(index, role);
    }

private:
    platform::Volumes& m_volumes;
    const DriveListTranslation& m_translate;
};

int lineHeightOf(const QFont& font) {
    // The +1 matches the "text height + 1" line height that entryHeightFor expects.
    return QFontMetrics(font).height() + 1;
}

}  // namespace

Tdorvdrivescombox::Tdorvdrivescombox(platform::Volumes& volumes, platform::DriveShell& shell,
                                     QWidget* parent)
    : QComboBox(parent),
      m_volumes(volumes),
      m_shell(shell),
      m_list(volumes),
      m_entryHeight(lineHeightOf(font())) {
    setEditable(false);
    setModel(new DriveEntries(volumes, m_translate, this));
    setItemDelegate(new EntryDelegate(this));
    // activated comes from user choices. The list decides whether the pick changes the drive, and
    // only then are the tooltip and OnChange updated.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (m_list.pick(index)) {
            hintSelectedText();
            emit OnChange();
        }
    });
    // At construction the current height equals the line height, so this only lifts it to the icon
    // size's minimum.
    m_entryHeight = entryHeightFor(m_entryHeight, m_entryHeight, m_iconsSize);
    applyHeights();
}

Tdorvdrivescombox::~Tdorvdrivescombox() = default;

void Tdorvdrivescombox::fillItems() {
    // Signals are blocked so that clearing, adding and reselecting items do not emit the combo
    // box's own change signals.
    const QSignalBlocker blocker(this);
    clear();
    m_oddLayouts.clear();
    for (char letter : m_list.entries()) {
        addItem(QString(QChar::fromLatin1(letter)));
        // Without a layouts source no entry gets a layout mark.
        if (m_layouts != nullptr) {
            if (std::string layout = m_layouts->oddLayout(letter); !layout.empty()) {
                m_oddLayouts[letter] = std::move(layout);
            }
        }
    }
    setCurrentIndex(m_list.itemIndex());
    hintSelectedText();
}

void Tdorvdrivescombox::hintSelectedText() {
    // The tooltip holds the full entry text, so an entry cut short in the box can still be read.
    setToolTip(currentIndex() >= 0 ? entryText(currentText().at(0).toLatin1()) : QString());
}

void Tdorvdrivescombox::UpdateDrives() {
    // The flag is set first, so later height or layout changes refill the entries through
    // applyHeights and setDriveLayouts.
    m_windowCreated = true;
    m_list.updateDrives();
    fillItems();
}

void Tdorvdrivescombox::createWindow() {
    if (!m_windowCreated) {
        UpdateDrives();
    }
}

void Tdorvdrivescombox::Loaded() {
    // Re-applies the stored drive once properties are loaded, filling the entries first if needed.
    setDrive(Drive());
}

void Tdorvdrivescombox::setDrive(QChar letter) {
    createWindow();  // the entries are looked up in the list, which needs the window
    // When the list rejects the letter, or the letter is unchanged by its rules, nothing is
    // selected and nothing is emitted. Otherwise the selection moves silently and OnChange is
    // emitted exactly once.
    if (!m_list.setDrive(letter.toLatin1())) {
        return;
    }
    {
        const QSignalBlocker blocker(this);
        setCurrentIndex(m_list.itemIndex());
    }
    hintSelectedText();
    emit OnChange();
}

void Tdorvdrivescombox::setViewDrivesType(int types) {
    // Only the low 8 bits of types are kept.
    m_list.setViewDrivesType(TViewDrivesType::fromByte(static_cast<std::uint8_t>(types)));
    fillItems();
}

void Tdorvdrivescombox::repaintEntries() {
    update();
    // The drop-down's viewport is a separate widget and needs its own repaint.
    view()->viewport()->update();
}

void Tdorvdrivescombox::setDisplayBrackets(bool on) {
    m_text.DisplayBrackets = on;
    repaintEntries();
}

void Tdorvdrivescombox::setDisplayIcons(bool on) {
    m_displayIcons = on;
    repaintEntries();
}

void Tdorvdrivescombox::setDisplayLabel(bool on) {
    m_text.DisplayLabel = on;
    repaintEntries();
}

void Tdorvdrivescombox::setDisplaySysName(bool on) {
    m_text.DisplaySysName = on;
    repaintEntries();
}

void Tdorvdrivescombox::setTextCase(int textCase) {
    // Any value other than tcUpperCase means lower case.
    m_text.TextCase = textCase == tcUpperCase ? tcUpperCase : tcLowerCase;
    repaintEntries();
}

void Tdorvdrivescombox::setIconsSize(int size) {
    // Any value other than isLarge means small icons.
    m_iconsSize = size == isLarge ? isLarge : isSmall;
    m_entryHeight = entryHeightFor(m_entryHeight, lineHeightOf(font()), m_iconsSize);
    applyHeights();
}

void Tdorvdrivescombox::applyHeights() {
    setFixedHeight(m_entryHeight + kFrameHeight);
    // Rebuilding the window refreshes the list; a window not made yet is not rebuilt.
    if (m_windowCreated) {
        UpdateDrives();
    }
    update();
}

void Tdorvdrivescombox::showEvent(QShowEvent* event) {
    createWindow();
    QComboBox::showEvent(event);
}

void Tdorvdrivescombox::changeEvent(QEvent* event) {
    QComboBox::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The height is recomputed from the new font alone, so a smaller font can lower it.
        // setIconsSize instead passes the current height.
        m_entryHeight = lineHeightOf(font());
        m_entryHeight = entryHeightFor(m_entryHeight, m_entryHeight, m_iconsSize);
        applyHeights();
    }
}

void Tdorvdrivescombox::showPopup() {
    // With auto update the drives are re-read every time the list opens.
    if (m_autoUpdate) {
        UpdateDrives();
    }
    // The list is as wide as its longest entry, so no mark is cut there.
    int widest = width();
    // Only text.left is used, and it does not depend on the width, so 1000 is arbitrary. For
    // example, with small icons each row needs 20 + 8 pixels plus its text.
    const int indent =
        layoutEntry({0, 0, 1000, m_entryHeight}, m_displayIcons, m_iconsSize).text.left;
    for (int i = 0; i < count(); ++i) {
        widest = std::max(widest, indent + 8 +
                                      view()->fontMetrics().horizontalAdvance(
                                          entryText(itemText(i).at(0).toLatin1())));
    }
    view()->setMinimumWidth(widest);
    QComboBox::showPopup();
    emit OnDropDown();
}

void Tdorvdrivescombox::setDriveLayouts(platform::DriveLayouts* layouts) {
    m_layouts = layouts;
    if (m_windowCreated) {
        UpdateDrives();
    }
}

std::string Tdorvdrivescombox::oddLayout(char letter) const {
    const auto found = m_oddLayouts.find(letter);
    // A letter without an odd layout gives an empty string.
    return found != m_oddLayouts.end() ? found->second : std::string();
}

void Tdorvdrivescombox::setTranslation(DriveListTranslation translate) {
    m_translate = std::move(translate);
    hintSelectedText();
    repaintEntries();
}

QString Tdorvdrivescombox::shownLayout(char letter) const {
    const std::string layout = oddLayout(letter);
    // Layout marks go through the same translation as the type names. Without a translation the
    // English mark is shown.
    if (layout.empty() || !m_translate) {
        return QString::fromStdString(layout);
    }
    return QString::fromStdU16String(m_translate(layout));
}

QString Tdorvdrivescombox::entryText(char letter) {
    QString text = QString::fromStdU16String(
        composeDriveText(letter, m_text, m_volumes, m_shell, m_translate));
    if (const QString layout = shownLayout(letter); !layout.isEmpty()) {
        // The mark follows an en dash, e.g. "E: [DATA] – 3 partitions".
        text += QStringLiteral(" \u2013 ") + layout;
    }
    return text;
}

QIcon Tdorvdrivescombox::entryIcon(char letter) {
    const std::string root{letter, ':', '\\'};
    QIcon icon = QIcon::fromTheme(QString::fromStdString(m_shell.iconName(root)));
    // The shell's icon name is looked up in the theme; when the theme has no such icon, the
    // built-in icon for the drive type is used.
    return icon.isNull() ? builtinDriveIcon(m_volumes.driveType(root)) : icon;
}

void Tdorvdrivescombox::drawEntry(QPainter& painter, const QRect& rect, char letter) {
    const EntryLayout layout =
        layoutEntry({rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1}, m_displayIcons,
                    m_iconsSize);
    if (layout.hasIcon) {
        const EntryRect& r = layout.icon;
        entryIcon(letter).paint(&painter, QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
    }
    const EntryRect& t = layout.text;
    painter.drawText(QRect(t.left, t.top, t.right - t.left, t.bottom - t.top),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     entryTextWithin(letter, painter.fontMetrics(), t.right - t.left));
}

QString Tdorvdrivescombox::entryTextWithin(char letter, const QFontMetrics& metrics, int width) {
    const QString whole = entryText(letter);
    if (metrics.horizontalAdvance(whole) <= width) {
        return whole;
    }
    const QString layout = shownLayout(letter);
    // When the text is too wide and the drive has a layout mark, the drive name is dropped in
    // favour of "E: – mark", so that the mark survives. Only then is the text elided on the right.
    // Without a mark the whole text is elided.
    const QString marked = layout.isEmpty() ? whole
                                            : QString(QChar::fromLatin1(letter)) +
                                                  QStringLiteral(": \u2013 ") + layout;
    return metrics.elidedText(marked, Qt::ElideRight, width);
}

void Tdorvdrivescombox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The style draws the frame without text or icon, so it does not paint the bare letter under
    // the composed entry.
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0) {
        return;
    }
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    painter.setPen(palette().color(QPalette::Text));
    // The entry is drawn into the style's edit-field rectangle, inside the frame and clear of the
    // arrow.
    drawEntry(painter, field, currentText().at(0).toLatin1());
}

}  // namespace calvora::drives
