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
// A page title: bold, navy with a white shadow, and a rule under it.
controls::Tdorvlabel* pageTitle(QWidget* page, const char* name, const QString& caption);
// A caption over a group of fields, with a light rule to the page's right edge.
QLabel* sectionCaption(QWidget* page, const char* name, const QString& text, int y);
QLabel* textLabel(QWidget* parent, const char* name, const QString& text, QRect geometry);
// A blue, underlined text that reacts like a link.
QLabel* linkLabel(QWidget* parent, const char* name, const QString& text, QRect geometry);
QPushButton* button(QWidget* parent, const char* name, const QString& text, QRect geometry);
QCheckBox* checkBox(QWidget* parent, const char* name, const QString& text, QRect geometry);

}  // namespace calvora::window::form
