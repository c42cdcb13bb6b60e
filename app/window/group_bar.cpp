/*
 * A navigation side bar. TGroupBar stacks TGroupBarGroup panels in a vertical layout above a
 * trailing stretch. Each group paints a rounded frame with a gradient header holding an icon and a
 * bold title, and lays out TGroupBarItem rows under that header. An item emits clicked when
 * enabled and triggered by a left click released inside it, or by Return, Enter or Space. Up and
 * Down move focus across the items of all groups in order. Colours flow downward: the bar passes
 * its TGroupBarColours to each group, and each group passes the hover colour to its items; new
 * groups and items take the current colours when added.
 */
#include "window/group_bar.h"

#include "window/focus_frame.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace calvora::window {
namespace {

constexpr int kItemHeight = 19;
constexpr int kIconSize = 16;
// The group's layout starts its items 3 pixels below this header strip.
constexpr int kHeaderHeight = 23;

}  // namespace

// Strong focus lets Tab and clicks give the row focus, which the key handling and focus frame
// below rely on.
TGroupBarItem::TGroupBarItem(const QString& text, const QIcon& icon, QWidget* parent)
    : QWidget(parent), m_text(text), m_icon(icon) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(kItemHeight);
}

void TGroupBarItem::setText(const QString& text) {
    m_text = text;
    update();
    // Tells accessibility clients the name changed, so screen readers pick up the new text.
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

// An unset (invalid) colour falls back to the palette's text colour.
QColor TGroupBarItem::color() const {
    return m_color.isValid() ? m_color : palette().color(QPalette::Text);
}

void TGroupBarItem::setColor(const QColor& color) {
    m_color = color;
    update();
}

void TGroupBarItem::setHoverColor(const QColor& color) {
    m_hoverColor = color;
    update();
}

void TGroupBarItem::setBold(bool bold) {
    m_bold = bold;
    update();
}

QSize TGroupBarItem::sizeHint() const {
    return {120, kItemHeight};
}

// Paints the hover fill (only when enabled), then the icon, the text and the focus frame. The text
// is underlined while hovered, and its colour switches to the palette's disabled text colour when
// the row is disabled.
void TGroupBarItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hovered && isEnabled()) {
        QPainterPath path;
        // The half-pixel offsets keep the antialiased edges sharp; the fill is inset 4.5 pixels on
        // each side.
        path.addRoundedRect(QRectF(rect()).adjusted(4.5, 0.5, -4.5, -0.5), 3, 3);
        painter.fillPath(
            path, m_hoverColor.isValid() ? m_hoverColor : palette().color(QPalette::AlternateBase));
    }
    // For the 19-pixel row: y = (19 - 16) / 2 = 1 and x = 10, so iconRect.right() is 25.
    const QRect iconRect(10, (height() - kIconSize) / 2, kIconSize, kIconSize);
    m_icon.paint(&painter, iconRect, Qt::AlignCenter,
                 isEnabled() ? QIcon::Normal : QIcon::Disabled);
    QFont face = font();
    face.setBold(m_bold);
    face.setUnderline(m_hovered && isEnabled());
    painter.setFont(face);
    painter.setPen(isEnabled() ? color() : palette().color(QPalette::Disabled, QPalette::Text));
    // The text starts at 25 + 7 = 32 and stops 4 pixels short of the right edge.
    painter.drawText(rect().adjusted(iconRect.right() + 7, 0, -4, 0),
                     Qt::AlignVCenter | Qt::AlignLeft, m_text);
    if (hasFocus()) {
        drawFocusFrame(painter, *this, QRectF(rect()).adjusted(3, 0, -3, 0));
    }
}

void TGroupBarItem::enterEvent(QEnterEvent*) {
    m_hovered = true;
    update();
}

void TGroupBarItem::leaveEvent(QEvent*) {
    m_hovered = false;
    // Dropping the press here means a release that comes after a leave event is not taken as a
    // click.
    m_pressed = false;
    update();
}

void TGroupBarItem::mousePressEvent(QMouseEvent* event) {
    // Only a left press arms a click; any other button disarms a pending one.
    m_pressed = event->button() == Qt::LeftButton;
}

void TGroupBarItem::mouseReleaseEvent(QMouseEvent* event) {
    const bool click =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->pos());
    m_pressed = false;
    if (click) {
        this->click();
    }
}

// Mouse and key clicks both come through here, so a disabled row never emits clicked.
void TGroupBarItem::click() {
    if (isEnabled()) {
        emit clicked();
    }
}

void TGroupBarItem::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // Auto-repeat is ignored, so holding a key clicks once.
            if (!event->isAutoRepeat()) {
                click();
            }
            return;
        case Qt::Key_Up:
        case Qt::Key_Down:
            // At either end no neighbour exists and focus stays where it is.
            if (TGroupBarItem* next = neighbour(event->key() == Qt::Key_Down ? 1 : -1)) {
                next->setFocus(Qt::OtherFocusReason);
            }
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void TGroupBarItem::focusInEvent(QFocusEvent* event) {
    update();
    QWidget::focusInEvent(event);
}

void TGroupBarItem::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

// Expects the parent chain that addItem and addGroup create: item, then group, then bar. Walks
// from this item's index in steps, skipping items that are hidden within the bar or disabled. For
// example, in [A, B disabled, C], Down from A lands on C. If this item is not in the list, indexOf
// gives -1: a step of 1 then starts at the first item, and a step of -1 finds nothing.
TGroupBarItem* TGroupBarItem::neighbour(int step) const {
    QWidget* bar = parentWidget() ? parentWidget()->parentWidget() : nullptr;
    auto* groupBar = qobject_cast<TGroupBar*>(bar);
    if (groupBar == nullptr) {
        return nullptr;
    }
    const QList<TGroupBarItem*> all = groupBar->items();
    for (qsizetype i = all.indexOf(const_cast<TGroupBarItem*>(this)) + step;
         i >= 0 && i < all.size(); i += step) {
        if (all[i]->isVisibleTo(groupBar) && all[i]->isEnabled()) {
            return all[i];
        }
    }
    return nullptr;
}

void TGroupBarItem::changeEvent(QEvent* event) {
    // Painting reads the enabled state and the font, so either change needs a repaint.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange) {
        update();
    }
    QWidget::changeEvent(event);
}

TGroupBarGroup::TGroupBarGroup(const QString& title, const QIcon& icon, QWidget* parent)
    : QWidget(parent), m_title(title), m_icon(icon), m_items(new QVBoxLayout(this)) {
    // A top margin of 23 + 3 = 26 puts the first item below the header strip.
    m_items->setContentsMargins(1, kHeaderHeight + 3, 1, 4);
    m_items->setSpacing(0);
}

void TGroupBarGroup::setTitle(const QString& title) {
    m_title = title;
    update();
}

TGroupBarItem* TGroupBarGroup::addItem(const QString& objectName, const QString& text,
                                       const QIcon& icon) {
    auto* item = new TGroupBarItem(text, icon, this);
    item->setObjectName(objectName);
    // Takes the group's current hover colour; setColours updates existing items later.
    item->setHoverColor(m_colours.itemHover);
    m_items->addWidget(item);
    return item;
}

void TGroupBarGroup::setColours(const TGroupBarColours& colours) {
    m_colours = colours;
    for (TGroupBarItem* item : findChildren<TGroupBarItem*>()) {
        item->setHoverColor(colours.itemHover);
    }
    update();
}

void TGroupBarGroup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1-pixel frame line crisp.
    const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath frame;
    frame.addRoundedRect(body, 4, 4);
    painter.fillPath(frame, m_colours.groupGround);
    painter.setPen(m_colours.groupFrame);
    painter.drawPath(frame);

    QPainterPath header;
    // The rounded strip is joined with a square rectangle over its lower half, and the union is
    // simplified, so only the top corners are round.
    header.setFillRule(Qt::WindingFill);
    const QRectF strip(body.left(), body.top(), body.width(), kHeaderHeight);
    header.addRoundedRect(strip, 4, 4);
    header.addRect(strip.adjusted(0, kHeaderHeight / 2.0, 0, 0));
    QLinearGradient shade(strip.topLeft(), strip.bottomLeft());
    shade.setColorAt(0, m_colours.headerTop);
    shade.setColorAt(1, m_colours.headerBottom);
    painter.fillPath(header.simplified(), shade);

    // Centred in the 23-pixel strip, lowered by 1 to y 4. The title then starts at 22 + 7 = 29.
    const QRect iconRect(7, (kHeaderHeight - kIconSize) / 2 + 1, kIconSize, kIconSize);
    m_icon.paint(&painter, iconRect);
    QFont face = font();
    face.setBold(true);
    painter.setFont(face);
    painter.setPen(m_colours.headerText);
    painter.drawText(QRect(iconRect.right() + 7, 1, width() - iconRect.right() - 12, kHeaderHeight),
                     Qt::AlignVCenter | Qt::AlignLeft, m_title);
}

TGroupBar::TGroupBar(QWidget* parent) : QWidget(parent), m_groups(new QVBoxLayout(this)) {
    m_groups->setContentsMargins(8, 8, 8, 8);
    m_groups->setSpacing(7);
    // The stretch stays last; addGroup inserts before it at count() - 1, so groups stack from the
    // top.
    m_groups->addStretch(1);
}

TGroupBarGroup* TGroupBar::addGroup(const QString& objectName, const QString& title,
                                    const QIcon& icon) {
    auto* group = new TGroupBarGroup(title, icon, this);
    group->setObjectName(objectName);
    group->setColours(m_colours);
    m_groups->insertWidget(m_groups->count() - 1, group);
    return group;
}

// Collects groups in layout order, then the direct child items of each group in the order
// findChildren returns them. The stretch has no widget and is skipped. neighbour's Up/Down order
// comes from this list.
QList<TGroupBarItem*> TGroupBar::items() const {
    QList<TGroupBarItem*> all;
    for (int i = 0; i < m_groups->count(); ++i) {
        if (QWidget* group = m_groups->itemAt(i)->widget()) {
            all += group->findChildren<TGroupBarItem*>(Qt::FindDirectChildrenOnly);
        }
    }
    return all;
}

void TGroupBar::setColours(const TGroupBarColours& colours) {
    m_colours = colours;
    for (TGroupBarGroup* group : findChildren<TGroupBarGroup*>()) {
        group->setColours(colours);
    }
    update();
}

// Fills the whole bar with a vertical gradient from barTop to barBottom.
void TGroupBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient shade(0, 0, 0, height());
    shade.setColorAt(0, m_colours.barTop);
    shade.setColorAt(1, m_colours.barBottom);
    painter.fillRect(rect(), shade);
}

}  // namespace calvora::window
