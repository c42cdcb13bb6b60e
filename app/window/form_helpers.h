#pragma once

#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <QWidget>

#include "controls/dorvlabel.h"

// Small builders that keep the form description readable: each places one named control.
namespace calvora::window::form {

// A line across a page or a bar: one colour, or, fading, from one colour through another to
// nothing at its right end.
class TRule final : public QWidget {
public:
    TRule(bool fading, QWidget* parent);
    void setColours(const QColor& from, const QColor& to);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_fading;
    QColor m_from;
    QColor m_to;
};

// A caption over a group of fields, followed by a light rule to the right edge; the rule follows
// the text, whatever language it is in.
class TSectionCaption final : public QLabel {
public:
    using QLabel::QLabel;
    void setRuleColour(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_rule;
};

template <class W, class... Args>
W* place(QWidget* parent, const char* name, QRect geometry, Args&&... args) {
    auto* widget = new W(std::forward<Args>(args)..., parent);
    widget->setObjectName(QString::fromLatin1(name));
    if (!geometry.isNull()) {
        widget->setGeometry(geometry);
    }
    return widget;
}

QFont faceOf(const QWidget* widget, int pixelSize, bool bold, const QStringList& families = {});

// A Tdorvlabel at (x, y) that fits its caption.
controls::Tdorvlabel* shadowLabel(QWidget* parent, const char* name, const QString& caption, int x,
                                  int y);
// A page title: bold, in the title's colour over its shadow, and a rule under it.
controls::Tdorvlabel* pageTitle(QWidget* page, const char* name, const QString& caption);
// A caption over a group of fields, with a light rule to the page's right edge.
QLabel* sectionCaption(QWidget* page, const char* name, const QString& text, int y);
QLabel* textLabel(QWidget* parent, const char* name, const QString& text, QRect geometry);
// An underlined text in the link colour that reacts like a link.
QLabel* linkLabel(QWidget* parent, const char* name, const QString& text, QRect geometry);
QPushButton* button(QWidget* parent, const char* name, const QString& text, QRect geometry);
QCheckBox* checkBox(QWidget* parent, const char* name, const QString& text, QRect geometry);

}  // namespace calvora::window::form
