#pragma once

#include <string>

#include "platform/log_location.h"

namespace calvora::platform::fake {

// Log files in a folder the test chose.
class FakeLogLocation final : public LogLocation {
public:
    std::string base = "/tmp/calvora-test/";  // with a trailing '/'

    std::string logFolder() override { return base + "log/"; }
    std::string programLogPath() override { return base + "clvra.log"; }
};

}  // namespace calvora::platform::fake
