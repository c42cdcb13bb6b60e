/*
 * Builds the named controls of fixed-width pages. Each builder creates its widget through place,
 * positions it, and hands colour roles to setPaints. Pages are laid out against kPageWidth and
 * kMargin. TRule and TSectionCaption paint their own lines in colours set through setColours and
 * setRuleColour.
 */
#include "form_helpers.h"

#include <QLinearGradient>
#include <QPainter>

#include "window/window_paints.h"

namespace calvora::window::form {
namespace {

// Rules and section captions span this width less a margin on each side: 397 - 2 * 12 = 373
// pixels.
constexpr int kPageWidth = 397;
constexpr int kMargin = 12;

}  // namespace

// Starts from the widget's own font so its other settings carry over; an empty family list keeps
// the current family.
QFont faceOf(const QWidget* widget, int pixelSize, bool bold, const QStringList& families) {
    QFont face = widget->font();
    if (!families.isEmpty()) {
        face.setFamilies(families);
    }
    face.setPixelSize(pixelSize);
    face.setBold(bold);
    return face;
}

controls::Tdorvlabel* shadowLabel(QWidget* parent, const char* name, const QString& caption, int x,
                                  int y) {
    // The empty rectangle is null, so place leaves the geometry alone and move and adjustSize
    // below decide it.
    auto* label = place<controls::Tdorvlabel>(parent, name, {});
    label->move(x, y);
    label->setCaption(caption);
    label->adjustSize();
    return label;
}

controls::Tdorvlabel* pageTitle(QWidget* page, const char* name, const QString& caption) {
    // The title sits at (12, 9); the rule is drawn 2 pixels high at y 31, under it.
    auto* title = shadowLabel(page, name, caption, kMargin, 9);
    title->setFont(
        faceOf(page, 14, true, {QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")}));
    setPaints(title, Paint::Title, Paint::TitleShadow);
    // Sized again because adjustSize in shadowLabel measured the text before the bold 14-pixel
    // face was set.
    title->adjustSize();
    auto* rule = new TRule(true, page);
    rule->setGeometry(kMargin, 31, kPageWidth - 2 * kMargin, 2);
    setPaints(rule, Paint::TitleRule, Paint::TitleRuleEnd);
    return title;
}

TRule::TRule(bool fading, QWidget* parent) : QWidget(parent), m_fading(fading) {}

void TRule::setColours(const QColor& from, const QColor& to) {
    m_from = from;
    m_to = to;
    update();
}

// Unfading rules are filled in m_from. Fading rules run from m_from at the left, through m_to at
// 35% of the width (about x 131 for 373 pixels), to m_to at alpha 0 at the right edge, so only
// opacity changes over the tail.
void TRule::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!m_fading) {
        painter.fillRect(rect(), m_from);
        return;
    }
    QLinearGradient fade(0, 0, width(), 0);
    QColor gone = m_to;
    gone.setAlpha(0);
    fade.setColorAt(0, m_from);
    fade.setColorAt(0.35, m_to);
    fade.setColorAt(1, gone);
    painter.fillRect(rect(), fade);
}

void TSectionCaption::setRuleColour(const QColor& colour) {
    m_rule = colour;
    update();
}

// The rule starts 6 pixels after the text's advance and is measured on every paint, so a longer or
// shorter caption moves it.
void TSectionCaption::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    QPainter painter(this);
    const int left = fontMetrics().horizontalAdvance(text()) + 6;
    painter.fillRect(QRect(left, height() / 2, width() - left, 1), m_rule);
}

QLabel* sectionCaption(QWidget* page, const char* name, const QString& text, int y) {
    // Spans the page between the margins, 373 by 16 pixels at x 12.
    auto* caption =
        place<TSectionCaption>(page, name, {kMargin, y, kPageWidth - 2 * kMargin, 16}, text);
    caption->setFont(faceOf(page, 11, true));
    setPaints(caption, Paint::Section, Paint::SectionRule);
    return caption;
}

QLabel* textLabel(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    auto* label = place<QLabel>(parent, name, geometry, text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// Underlines a copy of the label's font; the pointer cursor is only a cue, and click handling is
// left to the caller.
QLabel* linkLabel(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    auto* label = place<QLabel>(parent, name, geometry, text);
    QFont face = label->font();
    face.setUnderline(true);
    label->setFont(face);
    setPaints(label, Paint::Link);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    return place<QPushButton>(parent, name, geometry, text);
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    return place<QCheckBox>(parent, name, geometry, text);
}

}  // namespace calvora::window::form
