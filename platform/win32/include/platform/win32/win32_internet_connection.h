/*
 * Reports whether the system currently considers itself connected to the internet, through
 * WinINet.
 */
#pragma once

#include "platform/internet_connection.h"

namespace calvora::platform::win32 {

// InternetGetConnectedState of WinINet.
class Win32InternetConnection final : public InternetConnection {
public:
    bool connected() override;
};

}  // namespace calvora::platform::win32
