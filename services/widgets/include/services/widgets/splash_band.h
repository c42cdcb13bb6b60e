#pragma once

#include <QWidget>

namespace calvora::services::widgets {

// One of the splash window's bands: a blue gradient with the band picture stretched over it.
class SplashBand final : public QWidget {
public:
    explicit SplashBand(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace calvora::services::widgets
