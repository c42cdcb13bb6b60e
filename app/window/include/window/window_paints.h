#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

namespace calvora::window {

// What a part of the main window is painted for. The skin gives each its own colour
// (skin_colours.h); without the skin each takes a role of the desktop's palette, so the window
// reads in a dark desktop as in a light one. Only the texts on the banner, a picture, keep
// their colours.
enum class Paint {
    None,
    // Grounds.
    ClientGround,
    PageGround,
    BottomGround,
    // Lines.
    BottomRule,
    TitleRule,     // a page title's rule begins in this colour ...
    TitleRuleEnd,  // ... and fades out from this one
    SectionRule,
    // Texts and the shadows of the shadowed labels.
    Text,
    TextShadow,
    Title,
    TitleShadow,
    HeadingShadow,
    Section,
    Emphasis,
    Link,
    Muted,
    Error,
    RecommendationText,
    RecommendationFlash,
    NavItem,
    DonateItem,
    WaitingDots,
    // On the banner.
    BannerText,
    VersionText,
    VersionShadow,
    // The group bar.
    BarTop,
    BarBottom,
    GroupGround,
    GroupFrame,
    HeaderTop,
    HeaderBottom,
    HeaderText,
    ItemHover,
};

// The paint's colour: the skin's, or the role of the desktop palette that stands for it.
QColor paintColour(Paint paint, bool skinned, const QPalette& desktop);

// Marks a widget with the paint of its text or line (ink) and of its ground or shadow; a
// shadowed label without marks is painted as Text on TextShadow.
void setPaints(QWidget* widget, Paint ink, Paint ground = Paint::None);

// Gives every marked widget of the window, the shadowed labels and the group bar their colours,
// the skin's or those of the window's own (the desktop's) palette.
void applyPaints(QWidget& window, bool skinned);
// The same for one widget of the window whose marks have just changed.
void applyPaints(QWidget& window, QWidget& widget, bool skinned);

}  // namespace calvora::window
