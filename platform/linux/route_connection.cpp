/*
 * Decides whether the machine has a network path by reading the kernel's IPv4 and IPv6 route
 * tables as text and looking for a route that is up and goes through a non-loopback interface
 * whose operational state reads up or unknown. connected() reads both tables from the proc folder
 * and passes them to hasRouteThroughUpInterface, along with a lambda that reads each interface's
 * operstate from the sys net folder. hasRouteThroughUpInterface also works on its own with text
 * supplied by the caller. IPv6 is scanned only when no IPv4 row qualifies.
 */
#include "platform/linux/route_connection.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace calvora::platform::linux_os {
namespace {

// Only this bit of the hexadecimal flags column is tested; every other bit is ignored.
constexpr unsigned long kRouteUp = 0x1;  // RTF_UP

// Splits on any run of whitespace, so repeated spaces or tabs between columns never give empty
// fields.
std::vector<std::string> fields(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string field; in >> field;) {
        out.push_back(field);
    }
    return out;
}

bool isUsableInterface(const std::string& name, const InterfaceState& stateOf) {
    if (name.empty() || name == "lo") {
        return false;
    }
    const std::string state = stateOf(name);
    // An interface whose state could not be read gives an empty string and is rejected here.
    return state == "up" || state == "unknown";
}

bool routeFlagsUp(const std::string& hexFlags) {
    try {
        // The column is parsed as hexadecimal, e.g. "0003" gives 3 and 3 & 1 is set, while "0002"
        // counts as down; text that throws on parsing also counts as down.
        return (std::stoul(hexFlags, nullptr, 16) & kRouteUp) != 0;
    } catch (const std::exception&) {
        return false;
    }
}

// "Iface Destination Gateway Flags ...", one header line first.
bool anyIpv4Route(std::string_view text, const InterfaceState& stateOf) {
    std::istringstream in{std::string(text)};
    std::string line;
    // Discards the header line before the rows are scanned.
    std::getline(in, line);
    while (std::getline(in, line)) {
        const auto row = fields(line);
        // row[3] is the Flags column and row[0] is the Iface column.
        if (row.size() >= 4 && routeFlagsUp(row[3]) && isUsableInterface(row[0], stateOf)) {
            return true;
        }
    }
    return false;
}

// Ten columns without a header: destination, prefix, source, prefix, next hop, metric,
// reference count, use count, flags, interface.
bool anyIpv6Route(std::string_view text, const InterfaceState& stateOf) {
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) {
        const auto row = fields(line);
        if (row.size() < 10 || !routeFlagsUp(row[8])) {
            continue;
        }
        // Link-local (fe80::/10) and multicast routes exist on every interface that is up,
        // with or without a network behind it.
        const std::string& destination = row[0];
        // Compares the leading characters of the destination text exactly as the table writes
        // them.
        if (destination.rfind("fe8", 0) == 0 || destination.rfind("ff", 0) == 0) {
            continue;
        }
        if (isUsableInterface(row[9], stateOf)) {
            return true;
        }
    }
    return false;
}

std::string readWhole(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

bool hasRouteThroughUpInterface(std::string_view ipv4Routes, std::string_view ipv6Routes,
                                const InterfaceState& stateOf) {
    return anyIpv4Route(ipv4Routes, stateOf) || anyIpv6Route(ipv6Routes, stateOf);
}

RouteInternetConnection::RouteInternetConnection(std::string procFolder, std::string sysNetFolder)
    : m_procFolder(std::move(procFolder)), m_sysNetFolder(std::move(sysNetFolder)) {}

bool RouteInternetConnection::connected() {
    const InterfaceState stateOf = [this](const std::string& name) {
        // A name holding a slash would point at another path under the sys net folder, so it is
        // given an empty state instead.
        if (name.find('/') != std::string::npos) {
            return std::string();
        }
        std::string state = readWhole(m_sysNetFolder + "/" + name + "/operstate");
        // Trailing newline and spaces are stripped so "up\n" compares equal to "up".
        while (!state.empty() && (state.back() == '\n' || state.back() == ' ')) {
            state.pop_back();
        }
        return state;
    };
    return hasRouteThroughUpInterface(readWhole(m_procFolder + "/route"),
                                      readWhole(m_procFolder + "/ipv6_route"), stateOf);
}

}  // namespace calvora::platform::linux_os
