#pragma once

#include "services/main_window_services.h"

namespace calvora::window {

// Stands in for the start-up windows, the update check, the help and the links until they
// are wired: every request does nothing.
class IdleServices final : public services::MainWindowServices {
public:
    void OfferUpdateEnglish() override {}
    void OfferUpdateHungarian() override {}
    void updateimgClick() override {}
    void closeSplash() override {}
    void setCheckBoxLicense(bool) override {}
    void showLicenseAgreement() override {}
    void showRecommendation() override {}
    void closeRecommendation() override {}
    void bitbtnhelpClick(int) override {}
    void openLink(services::OutsideLink, int) override {}
};

}  // namespace calvora::window
