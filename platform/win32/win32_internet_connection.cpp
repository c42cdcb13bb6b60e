/*
 * Asks WinINet whether any connection is up; the connection flags it reports are not kept.
 */
#include "platform/win32/win32_internet_connection.h"

#include <windows.h>
//
#include <wininet.h>

namespace calvora::platform::win32 {

bool Win32InternetConnection::connected() {
    DWORD flags = 0;
    return ::InternetGetConnectedState(&flags, 0) != FALSE;
}

}  // namespace calvora::platform::win32
