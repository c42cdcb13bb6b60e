#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/internet_connection.h"

namespace calvora::platform::linux_os {

// The operational state of an interface ("up", "down", "unknown", ...) from its name.
using InterfaceState = std::function<std::string(const std::string& interfaceName)>;

// True when a route in /proc/net/route or /proc/net/ipv6_route text (each given as read)
// leaves through an interface other than loopback that is up. "unknown" counts as up: point
// to point links and many virtual interfaces never report anything else.
bool hasRouteThroughUpInterface(std::string_view ipv4Routes, std::string_view ipv6Routes,
                                const InterfaceState& stateOf);

// A connection exists when some route leaves the machine through an interface that is up.
// This is what InternetGetConnectedState answers too: a way out, not a reachable server.
class RouteInternetConnection final : public InternetConnection {
public:
    // procFolder and sysNetFolder are "/proc/net" and "/sys/class/net" outside tests.
    explicit RouteInternetConnection(std::string procFolder = "/proc/net",
                                     std::string sysNetFolder = "/sys/class/net");

    bool connected() override;

private:
    std::string m_procFolder;
    std::string m_sysNetFolder;
};

}  // namespace calvora::platform::linux_os
