#pragma once

#include <QRectF>

class QPainter;
class QWidget;

namespace calvora::window {

// The keyboard's focus on a control that draws none of its own (a navigation item, a clickable
// picture or text): a rounded frame just inside area, in the selection colour of the palette in
// effect, so that it shows on the bars and the pages alike, skinned or not.
void drawFocusFrame(QPainter& painter, const QWidget& widget, const QRectF& area);

}  // namespace calvora::window
