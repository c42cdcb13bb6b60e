#pragma once

#include <QRgb>

// Every colour of the main window's skin (SkinData1), by name: the style sheet, the painted
// parts and the form's texts all take theirs from here. With the skin off the window paints
// with the desktop's palette instead (window_paints.h); only the banner keeps its colours.
namespace calvora::window::skin {

// Grounds.
inline constexpr QRgb kWhite = qRgb(0xff, 0xff, 0xff);          // pages, fields, shadows
inline constexpr QRgb kClientGround = qRgb(0xf4, 0xf7, 0xfc);   // around the pages
inline constexpr QRgb kBottomGround = qRgb(0xf4, 0xf4, 0xf4);   // the bottom bar
inline constexpr QRgb kPaleGround = qRgb(0xfb, 0xfc, 0xfe);     // groups, the report
inline constexpr QRgb kQuietGround = qRgb(0xee, 0xf2, 0xf7);    // progress, disabled
inline constexpr QRgb kHoverGround = qRgb(0xdd, 0xe8, 0xf6);    // an item under the mouse
inline constexpr QRgb kPressedGround = qRgb(0xcb, 0xd9, 0xee);  // a button held down
inline constexpr QRgb kButtonShade = qRgb(0xdb, 0xe5, 0xf3);    // a button's lower edge
inline constexpr QRgb kHoverShade = qRgb(0xfd, 0xf0, 0xcf);     // ... under the mouse
inline constexpr QRgb kBarTop = qRgb(0xe4, 0xec, 0xf7);         // the group bar
inline constexpr QRgb kBarBottom = qRgb(0xc9, 0xd7, 0xec);
inline constexpr QRgb kTitleShadow = qRgb(0xd5, 0xdf, 0xee);    // page titles
inline constexpr QRgb kHeadingShadow = qRgb(0xe6, 0xec, 0xf6);  // headings on a page

// Lines.
inline constexpr QRgb kFrame = qRgb(0xb4, 0xc4, 0xdc);  // groups, boxes, the bottom rule
inline constexpr QRgb kPageFrame = qRgb(0xc3, 0xd0, 0xe4);
inline constexpr QRgb kFieldFrame = qRgb(0x8e, 0xa5, 0xc8);
inline constexpr QRgb kButtonFrame = qRgb(0x7f, 0x98, 0xbf);
inline constexpr QRgb kDisabledFrame = qRgb(0xc6, 0xcf, 0xdc);
inline constexpr QRgb kSectionRule = qRgb(0xc9, 0xd5, 0xe8);

// Blues, from the deepest.
inline constexpr QRgb kNavy = qRgb(0x00, 0x00, 0x80);  // the group bar's items
inline constexpr QRgb kButtonText = qRgb(0x17, 0x32, 0x5c);
inline constexpr QRgb kDeepBlue = qRgb(0x1b, 0x3b, 0x6f);     // titles and headings
inline constexpr QRgb kHeaderBlue = qRgb(0x23, 0x4a, 0x86);   // group headers, waiting dots
inline constexpr QRgb kAccentBlue = qRgb(0x2f, 0x5f, 0x9f);   // section captions, selection
inline constexpr QRgb kHeaderLight = qRgb(0x3d, 0x6e, 0xb4);  // a group header's upper edge
inline constexpr QRgb kLinkBlue = qRgb(0x1f, 0x5f, 0xbf);
inline constexpr QRgb kChunkLight = qRgb(0x5f, 0x8f, 0xd0);  // the progress bar's upper edge
inline constexpr QRgb kPureBlue = qRgb(0x00, 0x00, 0xff);    // the Home text, the flashing

// Texts.
inline constexpr QRgb kText = qRgb(0x00, 0x00, 0x00);
inline constexpr QRgb kCheckText = qRgb(0x1d, 0x2b, 0x40);
inline constexpr QRgb kRecommendationText = qRgb(0x0d, 0x00, 0x26);
inline constexpr QRgb kMutedText = qRgb(0x4a, 0x55, 0x68);
inline constexpr QRgb kDisabledText = qRgb(0x9a, 0xa6, 0xb8);
inline constexpr QRgb kErrorRed = qRgb(0xff, 0x00, 0x00);   // the progress line
inline constexpr QRgb kDonateRed = qRgb(0xd0, 0x10, 0x10);  // the Donate item

// The banner's gold, as the page titles' rule repeats it.
inline constexpr QRgb kGold = qRgb(0xe0, 0xa5, 0x26);

}  // namespace calvora::window::skin

// The banner across the top is a picture with the product's own colours; the texts on it keep
// theirs, skin on or off, so that they stay readable on it.
namespace calvora::window::banner {

inline constexpr QRgb kText = qRgb(0xe8, 0xf0, 0xfb);  // "Last used:" and the date
inline constexpr QRgb kVersionText = qRgb(0xff, 0x40, 0x40);
inline constexpr QRgb kVersionShadow = qRgb(0x10, 0x22, 0x40);

}  // namespace calvora::window::banner
