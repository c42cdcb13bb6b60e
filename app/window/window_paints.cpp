#include "window/window_paints.h"

#include <QApplication>
#include <QStyle>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "controls/dorvflashinglabel.h"
#include "controls/dorvlabel.h"
#include "form_helpers.h"
#include "window/group_bar.h"
#include "window/skin_colours.h"

namespace calvora::window {
namespace {

constexpr const char* kInkProperty = "calvoraInk";
constexpr const char* kGroundProperty = "calvoraGround";

struct PaintRow {
    Paint paint;
    QRgb skin;
    QPalette::ColorRole desktop;
};

// Each paint's colour in the skin, and the palette role that takes its place on the desktop
// (none: the same colour there).
constexpr PaintRow kPaints[] = {
    {Paint::ClientGround, skin::kClientGround, QPalette::Window},
    {Paint::PageGround, skin::kWhite, QPalette::Window},
    {Paint::BottomGround, skin::kBottomGround, QPalette::Window},
    {Paint::BottomRule, skin::kFrame, QPalette::Mid},
    {Paint::TitleRule, skin::kGold, QPalette::Mid},
    {Paint::TitleRuleEnd, skin::kAccentBlue, QPalette::Mid},
    {Paint::SectionRule, skin::kSectionRule, QPalette::Mid},
    {Paint::Text, skin::kText, QPalette::WindowText},
    // A shadow in the ground's own colour: the desktop's labels are drawn flat.
    {Paint::TextShadow, skin::kWhite, QPalette::Window},
    {Paint::Title, skin::kDeepBlue, QPalette::WindowText},
    {Paint::TitleShadow, skin::kTitleShadow, QPalette::Window},
    {Paint::HeadingShadow, skin::kHeadingShadow, QPalette::Window},
    {Paint::Section, skin::kAccentBlue, QPalette::WindowText},
    {Paint::Emphasis, skin::kPureBlue, QPalette::WindowText},
    {Paint::Link, skin::kLinkBlue, QPalette::Link},
    {Paint::Muted, skin::kMutedText, QPalette::WindowText},
    {Paint::Error, skin::kErrorRed, QPalette::WindowText},
    {Paint::RecommendationText, skin::kRecommendationText, QPalette::WindowText},
    {Paint::RecommendationFlash, skin::kPureBlue, QPalette::Link},
    {Paint::NavItem, skin::kNavy, QPalette::Text},
    {Paint::DonateItem, skin::kDonateRed, QPalette::Text},
    {Paint::WaitingDots, skin::kHeaderBlue, QPalette::Highlight},
    {Paint::BannerText, banner::kText, QPalette::NoRole},
    {Paint::VersionText, banner::kVersionText, QPalette::NoRole},
    {Paint::VersionShadow, banner::kVersionShadow, QPalette::NoRole},
    {Paint::BarTop, skin::kBarTop, QPalette::Window},
    {Paint::BarBottom, skin::kBarBottom, QPalette::Window},
    {Paint::GroupGround, skin::kPaleGround, QPalette::Base},
    {Paint::GroupFrame, skin::kFrame, QPalette::Mid},
    {Paint::HeaderTop, skin::kHeaderLight, QPalette::Button},
    {Paint::HeaderBottom, skin::kHeaderBlue, QPalette::Button},
    {Paint::HeaderText, skin::kWhite, QPalette::ButtonText},
    {Paint::ItemHover, skin::kHoverGround, QPalette::AlternateBase},
};

// Colours the form itself fixes (the navy items of the group bar, the red "Donate", the bold
// blue Home text, the red failure text, the flash's blue): kept without the skin too, on the
// desktop ground they lie on. Only where they could not be read on it (a dark desktop) are they
// lightened or darkened, hue kept, until they can.
struct FixedPaint {
    Paint paint;
    QPalette::ColorRole ground;
};

constexpr FixedPaint kFixedPaints[] = {
    {Paint::NavItem, QPalette::Base},  {Paint::DonateItem, QPalette::Base},
    {Paint::Emphasis, QPalette::Window}, {Paint::Error, QPalette::Window},
    {Paint::RecommendationFlash, QPalette::Window},
};

// WCAG's relative luminance and contrast ratio.
double luminance(const QColor& colour) {
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour as it is when it can be read on the ground, else the nearest of its hue that can.
QColor readableOn(QColor colour, const QColor& ground) {
    constexpr double kReadable = 3.0;
    constexpr double kAimed = 4.5;
    if (contrast(colour, ground) >= kReadable) {
        return colour;
    }
    const int step = luminance(ground) < 0.18 ? 8 : -8;
    int hue = 0, saturation = 0, lightness = 0;
    colour.getHsl(&hue, &saturation, &lightness);
    while (contrast(colour, ground) < kAimed && lightness + step >= 0 && lightness + step <= 255) {
        lightness += step;
        colour = QColor::fromHsl(hue, saturation, lightness);
    }
    return colour;
}

Paint markOf(const QWidget& widget, const char* property) {
    const QVariant mark = widget.property(property);
    return mark.isValid() ? static_cast<Paint>(mark.toInt()) : Paint::None;
}

void setPaletteColour(QWidget& widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget.palette();
    palette.setColor(role, colour);
    widget.setPalette(palette);
}

// Flashing labels fade from the flash colour into their ground, which is their Color.
void paintFlashingLabel(controls::Tdorvflashinglabel& label, Paint ink, Paint ground,
                        const auto& colour) {
    label.setColor(colour(ground));
    label.setFlashColor(colour(Paint::RecommendationFlash));
    // While it flashes, its next tick paints over this.
    setPaletteColour(label, QPalette::WindowText, colour(ink));
}

void paintWidget(QWidget& widget, const auto& colour) {
    const Paint ink = markOf(widget, kInkProperty);
    const Paint ground = markOf(widget, kGroundProperty);
    if (auto* label = qobject_cast<controls::Tdorvlabel*>(&widget)) {
        label->setForegroundColor(colour(ink == Paint::None ? Paint::Text : ink));
        label->setBackgroundColor(colour(ground == Paint::None ? Paint::TextShadow : ground));
        return;
    }
    if (ink == Paint::None && ground == Paint::None) {
        return;
    }
    if (auto* flashing = qobject_cast<controls::Tdorvflashinglabel*>(&widget)) {
        paintFlashingLabel(*flashing, ink, ground, colour);
    } else if (auto* item = qobject_cast<TGroupBarItem*>(&widget)) {
        item->setColor(colour(ink));
    } else if (auto* rule = dynamic_cast<form::TRule*>(&widget)) {
        rule->setColours(colour(ink), colour(ground == Paint::None ? ink : ground));
    } else if (auto* caption = dynamic_cast<form::TSectionCaption*>(&widget)) {
        setPaletteColour(*caption, QPalette::WindowText, colour(ink));
        caption->setRuleColour(colour(ground));
    } else {
        if (ink != Paint::None) {
            setPaletteColour(widget, QPalette::WindowText, colour(ink));
        }
        if (ground != Paint::None) {
            setPaletteColour(widget, QPalette::Window, colour(ground));
            widget.setAutoFillBackground(true);
        }
    }
}

TGroupBarColours groupBarColours(const auto& colour) {
    return {colour(Paint::BarTop),     colour(Paint::BarBottom), colour(Paint::GroupGround),
            colour(Paint::GroupFrame), colour(Paint::HeaderTop), colour(Paint::HeaderBottom),
            colour(Paint::HeaderText), colour(Paint::ItemHover)};
}

}  // namespace

QColor paintColour(Paint paint, bool skinned, const QPalette& desktop) {
    if (!skinned) {
        for (const FixedPaint& fixed : kFixedPaints) {
            if (fixed.paint == paint) {
                return readableOn(paintColour(paint, true, desktop),
                                  desktop.color(QPalette::Active, fixed.ground));
            }
        }
    }
    for (const PaintRow& row : kPaints) {
        if (row.paint == paint) {
            const bool own = skinned || row.desktop == QPalette::NoRole;
            return own ? QColor(row.skin) : desktop.color(QPalette::Active, row.desktop);
        }
    }
    return {};
}

void setPaints(QWidget* widget, Paint ink, Paint ground) {
    widget->setProperty(kInkProperty, static_cast<int>(ink));
    widget->setProperty(kGroundProperty, static_cast<int>(ground));
}

void applyPaints(QWidget& window, bool skinned) {
    // Under the skin's colours lies the style's own palette, given to every widget itself: under
    // a style sheet widgets take the application's palette, the desktop's, not their parent's.
    // Without the skin every widget takes the desktop's again.
    const QPalette base = skinned ? QApplication::style()->standardPalette() : QPalette();
    if (skinned || window.testAttribute(Qt::WA_SetPalette)) {
        window.setPalette(base);
    }
    const QPalette desktop = window.palette();
    const auto colour = [&](Paint paint) { return paintColour(paint, skinned, desktop); };
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isWindow()) {
            widget->setPalette(base);
            paintWidget(*widget, colour);
        }
    }
    for (TGroupBar* bar : window.findChildren<TGroupBar*>()) {
        bar->setColours(groupBarColours(colour));
    }
}

void applyPaints(QWidget& window, QWidget& widget, bool skinned) {
    const QPalette desktop = window.palette();
    paintWidget(widget, [&](Paint paint) { return paintColour(paint, skinned, desktop); });
}

}  // namespace calvora::window
