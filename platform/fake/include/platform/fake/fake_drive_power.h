#pragma once

#include <vector>

#include "platform/drive_power.h"

namespace calvora::platform::fake {

// Records which drives were to be powered off and answers as told.
class FakeDrivePowerOff final : public DrivePowerOff {
public:
    PowerOffResult answer{true, ""};
    std::vector<char> requests;

    PowerOffResult powerOff(char letter) override {
        requests.push_back(letter);
        return answer;
    }
};

}  // namespace calvora::platform::fake
