/*
 * Implements the shadowed label. Each setter stores its value, refits the size when the value
 * changes the measured text, and schedules a repaint. textSize measures the caption with the same
 * flags that paintEvent draws with, and the fitted size adds Offset to both width and height to
 * make room for the shadow. The caption's "&" character is registered as a window shortcut by
 * grabAccelerator, and event swallows that shortcut. The mouse handlers turn a left press followed
 * by a left release inside the widget into OnClick; enter, leave and double-click each emit their
 * own signal.
 */
#include "controls/dorvlabel.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcutEvent>

namespace calvora::controls {

namespace {

// These flags are shared by textSize and paintEvent so that the measured size and the drawn text
// agree. TextShowMnemonic hides the "&" and underlines the character after it.
constexpr int kTextFlags = Qt::AlignTop | Qt::TextShowMnemonic;

// Any value other than caRight or caCenter, caLeft included, falls through to AlignLeft.
int alignmentFlag(Tdorvlabel::TCaptionAlignment alignment) {
    switch (alignment) {
        case Tdorvlabel::caRight:
            return Qt::AlignRight;
        case Tdorvlabel::caCenter:
            return Qt::AlignHCenter;
        case Tdorvlabel::caLeft:
            break;
    }
    return Qt::AlignLeft;
}

}  // namespace

Tdorvlabel::Tdorvlabel(QWidget* parent) : QWidget(parent) {
    // Fitted once shown or given a caption, so that a label whose AutoSize is switched off
    // right after creation keeps the default size.
    resize(kDefaultWidth, kDefaultHeight);
}

Tdorvlabel::~Tdorvlabel() = default;

// Switching AutoSize on resizes the label to its caption at once. Switching it off keeps the
// current size, because fitToCaption then does nothing.
void Tdorvlabel::setAutoSize(bool value) {
    if (value == m_autoSize) {
        return;
    }
    m_autoSize = value;
    fitToCaption();
    update();
}

void Tdorvlabel::setCaptionAlignment(TCaptionAlignment value) {
    if (value == m_alignment) {
        return;
    }
    m_alignment = value;
    update();
}

void Tdorvlabel::setForegroundColor(const QColor& value) {
    if (value == m_foreground) {
        return;
    }
    m_foreground = value;
    update();
}

void Tdorvlabel::setBackgroundColor(const QColor& value) {
    if (value == m_background) {
        return;
    }
    m_background = value;
    update();
}

// The offset counts in the fitted size, because the shadow adds it to both width and height.
void Tdorvlabel::setOffset(int value) {
    if (value == m_offset) {
        return;
    }
    m_offset = value;
    fitToCaption();
    update();
}

// There is no equality check here. Setting the same caption again still re-grabs the shortcut,
// refits, repaints and emits captionChanged.
void Tdorvlabel::setCaption(const QString& value) {
    m_caption = value;
    grabAccelerator();
    fitToCaption();
    update();
    emit captionChanged(m_caption);
}

QSize Tdorvlabel::textSize() const {
    QFontMetrics metrics(font());
    // An empty caption still reserves one line's height, so an auto-sized empty label keeps its
    // height and only its width shrinks to the offset.
    if (m_caption.isEmpty()) {
        return QSize(0, metrics.height());
    }
    // Measured as drawn: the "&" of the accelerator takes no room, every line counts.
    return metrics.boundingRect(QRect(), kTextFlags, m_caption).size();
}

QSize Tdorvlabel::sizeHint() const {
    // With AutoSize off the hint is the current size, so a layout keeps whatever size was set.
    return m_autoSize ? textSize() + QSize(m_offset, m_offset) : size();
}

void Tdorvlabel::fitToCaption() {
    if (m_autoSize) {
        resize(textSize() + QSize(m_offset, m_offset));
    }
}

void Tdorvlabel::grabAccelerator() {
    // The old shortcut is released first, so a caption change never leaves a stale accelerator
    // behind. A caption without "&" leaves the id at 0, e.g. "&Drive" grabs Alt+D but "Drive"
    // grabs nothing.
    if (m_acceleratorId != 0) {
        releaseShortcut(m_acceleratorId);
        m_acceleratorId = 0;
    }
    const QKeySequence accelerator = QKeySequence::mnemonic(m_caption);
    if (!accelerator.isEmpty()) {
        m_acceleratorId = grabShortcut(accelerator);
    }
}

bool Tdorvlabel::event(QEvent* event) {
    // The accelerator key is claimed and does nothing, so that no other control acts on it.
    if (event->type() == QEvent::Shortcut && m_acceleratorId != 0 &&
        static_cast<QShortcutEvent*>(event)->shortcutId() == m_acceleratorId) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void Tdorvlabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    const int flags = alignmentFlag(m_alignment) | kTextFlags;
    const QRect client = rect();

    // Only text is drawn and nothing fills the rectangle. The shadow's rectangle loses Offset at
    // its left and top, which moves left-aligned text right and down.
    painter.setPen(m_background);
    painter.drawText(client.adjusted(m_offset, m_offset, 0, 0), flags, m_caption);

    // For right alignment the shadow keeps the right edge, so the caption moves left by the whole
    // Offset. For centring the shadow's centre sits half an Offset to the right, so the caption
    // moves left by half (Offset 2: shadow +1, caption -1).
    QRect caption = client;
    if (m_alignment == caRight) {
        caption.translate(-m_offset, 0);
    } else if (m_alignment == caCenter) {
        caption.translate(-(m_offset / 2), 0);
    }
    painter.setPen(m_foreground);
    painter.drawText(caption, flags, m_caption);
}

void Tdorvlabel::showEvent(QShowEvent* event) {
    // The size is fitted here because the constructor only sets the default size.
    fitToCaption();
    QWidget::showEvent(event);
}

void Tdorvlabel::changeEvent(QEvent* event) {
    // A new font changes the caption's metrics, so the fitted size must follow.
    if (event->type() == QEvent::FontChange) {
        fitToCaption();
    }
    QWidget::changeEvent(event);
}

void Tdorvlabel::enterEvent(QEnterEvent* event) {
    emit OnMouseEnter(this);
    QWidget::enterEvent(event);
}

void Tdorvlabel::leaveEvent(QEvent* event) {
    emit OnMouseLeave(this);
    QWidget::leaveEvent(event);
}

void Tdorvlabel::mousePressEvent(QMouseEvent* event) {
    // A press with any other button clears the flag, so that press cannot end in a click.
    m_pressed = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void Tdorvlabel::mouseReleaseEvent(QMouseEvent* event) {
    // The release must also be the left button and fall inside the widget, so dragging out before
    // releasing cancels the click. The flag is cleared either way.
    const bool click = m_pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click) {
        emit OnClick(this);
    }
    QWidget::mouseReleaseEvent(event);
}

void Tdorvlabel::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit OnDblClick(this);
    }
    QWidget::mouseDoubleClickEvent(event);
}

}  // namespace calvora::controls
