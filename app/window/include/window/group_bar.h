#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace calvora::window {

// The colours the bar paints with, from top to bottom of what is drawn.
struct TGroupBarColours {
    QColor barTop;
    QColor barBottom;
    QColor groupGround;
    QColor groupFrame;
    QColor headerTop;
    QColor headerBottom;
    QColor headerText;
    QColor itemHover;
};

// One entry of a navigation group: an icon and a caption in its own colour, drawn bold or
// normal as its font style says. The bar never changes the style by itself; the window's
// handlers set it, one item at a time. The keyboard reaches it too: Tab or the arrow keys give
// it the focus, drawn as a frame, and Enter or Space click it.
class TGroupBarItem final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)

public:
    TGroupBarItem(const QString& text, const QIcon& icon, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    bool bold() const { return m_bold; }
    void setBold(bool bold);
    // As a click does: raises clicked when the item is enabled.
    void click();
    // The caption's colour; the palette's text until one is set.
    QColor color() const;
    void setColor(const QColor& color);
    void setHoverColor(const QColor& color);

    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The item above or below this one in the whole bar that the keyboard can reach, or none.
    TGroupBarItem* neighbour(int step) const;

    QString m_text;
    QColor m_color;
    QColor m_hoverColor;
    QIcon m_icon;
    bool m_bold = false;
    bool m_hovered = false;
    bool m_pressed = false;
};

// A group of the bar: a caption strip over its items. Groups cannot be closed; they stay open.
class TGroupBarGroup final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle)

public:
    TGroupBarGroup(const QString& title, const QIcon& icon, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    // The item is owned by the group and named objectName.
    TGroupBarItem* addItem(const QString& objectName, const QString& text, const QIcon& icon);
    // Also the hover colour of the group's items.
    void setColours(const TGroupBarColours& colours);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QIcon m_icon;
    QVBoxLayout* m_items;
    TGroupBarColours m_colours;
};

// The task-list navigation bar at the window's left: groups from top to bottom.
class TGroupBar final : public QWidget {
    Q_OBJECT

public:
    explicit TGroupBar(QWidget* parent = nullptr);

    TGroupBarGroup* addGroup(const QString& objectName, const QString& title, const QIcon& icon);
    // Every item of every group, top to bottom.
    QList<TGroupBarItem*> items() const;
    // The bar's, its groups' and their items' colours.
    void setColours(const TGroupBarColours& colours);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_groups;
    TGroupBarColours m_colours;
};

}  // namespace calvora::window
