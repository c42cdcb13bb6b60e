#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

namespace calvora::services::widgets {

// One of the windows' pictures (":/services/<name>.svg") drawn at size, sharp on any screen
// scale; an empty pixmap when the picture is missing.
QPixmap svgPicture(const QString& name, QSize size, qreal devicePixelRatio = 1.0);

}  // namespace calvora::services::widgets
