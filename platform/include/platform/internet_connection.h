#pragma once

namespace calvora::platform {

// Whether the machine has a network connection at all (InternetGetConnectedState on Windows).
class InternetConnection {
public:
    virtual ~InternetConnection() = default;

    virtual bool connected() = 0;
};

}  // namespace calvora::platform
