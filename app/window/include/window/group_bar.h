#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace calvora::window {

// One entry of a navigation group: an icon and a caption in its own colour, drawn bold or
// normal as its font style says. The bar never changes the style by itself; the window's
// handlers set it, one item at a time. The keyboard reaches it too: Tab or the arrow keys give
// it the focus, drawn as a frame, and Enter or Space click it.
class TGroupBarItem final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)

public:
    TGroupBarItem(const QString& text, const QColor& color, const QIcon& icon,
                  QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    bool bold() const { return m_bold; }
    void setBold(bool bold);
    QColor color() const { return m_color; }
    // As a click does: raises clicked when the item is enabled.
    void click();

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
    TGroupBarItem* addItem(const QString& objectName, const QString& text, const QColor& color,
                           const QIcon& icon);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QIcon m_icon;
    QVBoxLayout* m_items;
};

// The task-list navigation bar at the window's left: groups from top to bottom.
class TGroupBar final : public QWidget {
    Q_OBJECT

public:
    explicit TGroupBar(QWidget* parent = nullptr);

    TGroupBarGroup* addGroup(const QString& objectName, const QString& title, const QIcon& icon);
    // Every item of every group, top to bottom.
    QList<TGroupBarItem*> items() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_groups;
};

}  // namespace calvora::window
