#include "form_helpers.h"

#include <QFrame>
#include <QPainter>

namespace calvora::window::form {
namespace {

const QColor kNavy(0x1b, 0x3b, 0x6f);
constexpr int kPageWidth = 397;
constexpr int kMargin = 12;

}  // namespace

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
    auto* label = place<controls::Tdorvlabel>(parent, name, {});
    label->move(x, y);
    label->setCaption(caption);
    label->adjustSize();
    return label;
}

controls::Tdorvlabel* pageTitle(QWidget* page, const char* name, const QString& caption) {
    auto* title = shadowLabel(page, name, caption, kMargin, 9);
    title->setFont(
        faceOf(page, 14, true, {QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")}));
    title->setForegroundColor(kNavy);
    title->setBackgroundColor(QColor(0xd5, 0xdf, 0xee));
    title->adjustSize();
    auto* rule = new QFrame(page);
    rule->setGeometry(kMargin, 31, kPageWidth - 2 * kMargin, 2);
    rule->setStyleSheet(QStringLiteral(
        "background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #e0a526, stop:0.35 #2f5f9f,"
        " stop:1 rgba(47,95,159,0));"));
    return title;
}

namespace {

// A caption followed by a light rule to the right edge; the rule follows the text, whatever
// language it is in.
class SectionCaption final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        QPainter painter(this);
        const int left = fontMetrics().horizontalAdvance(text()) + 6;
        painter.fillRect(QRect(left, height() / 2, width() - left, 1), QColor(0xc9, 0xd5, 0xe8));
    }
};

}  // namespace

QLabel* sectionCaption(QWidget* page, const char* name, const QString& text, int y) {
    auto* caption =
        place<SectionCaption>(page, name, {kMargin, y, kPageWidth - 2 * kMargin, 16}, text);
    caption->setFont(faceOf(page, 11, true));
    caption->setStyleSheet(QStringLiteral("color: #2f5f9f;"));
    return caption;
}

QLabel* textLabel(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    auto* label = place<QLabel>(parent, name, geometry, text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QLabel* linkLabel(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    auto* label = place<QLabel>(parent, name, geometry, text);
    QFont face = label->font();
    face.setUnderline(true);
    label->setFont(face);
    label->setStyleSheet(QStringLiteral("color: #1f5fbf;"));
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
