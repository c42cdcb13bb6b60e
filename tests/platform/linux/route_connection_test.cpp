/*
 * Checks when the Linux route check calls the machine connected: the IPv4 or IPv6 route table must
 * hold a route out, and the interface that route uses must be up. hasRouteThroughUpInterface takes
 * both table texts and a lookup of interface states. RouteInternetConnection reads the same data
 * from a proc folder and a sys folder, which the second test builds in a temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/linux/route_connection.h"
#include "temp_folder.h"

namespace calvora::platform::linux_os {
namespace {

const std::string kIpv4Head =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
const std::string kIpv4Default =
    kIpv4Head + "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
const std::string kIpv4Loopback =
    kIpv4Head + "lo\t0000007F\t00000000\t0001\t0\t0\t0\t000000FF\t0\t0\t0\n";
// Differs from kIpv4Default only in the Flags field, and the cases treat it as a route that is not
// up.
const std::string kIpv4Down =
    kIpv4Head + "eth0\t00000000\t0102A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n";
const std::string kIpv6Global =
    "20010db8000000000000000000000000 20 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 00000100 00000001 00000000 00000001     wlan0\n";
// Laid out like kIpv6Global but with another destination and interface; the cases count it as
// link-local, which gives no way out.
const std::string kIpv6LinkLocal =
    "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 00000100 00000001 00000000 00000001     eth0\n";

TEST(RouteConnection, NeedsARouteOutThroughAnInterfaceThatIsUp) {
    const struct {
        const char* what;
        std::string ipv4;
        std::string ipv6;
        std::map<std::string, std::string> states;
        bool connected;
    } cases[] = {
        {"default route on eth0", kIpv4Default, "", {{"eth0", "up"}}, true},
        {"state unknown counts as up", kIpv4Default, "", {{"eth0", "unknown"}}, true},
        {"interface down", kIpv4Default, "", {{"eth0", "down"}}, false},
        {"interface gone", kIpv4Default, "", {}, false},
        {"route not up", kIpv4Down, "", {{"eth0", "up"}}, false},
        {"loopback only", kIpv4Loopback, "", {{"lo", "unknown"}}, false},
        {"IPv6 only", kIpv4Head, kIpv6Global, {{"wlan0", "up"}}, true},
        {"IPv6 link-local only", kIpv4Head, kIpv6LinkLocal, {{"eth0", "up"}}, false},
        {"nothing readable", "", "", {{"eth0", "up"}}, false},
        {"garbage", "x\ny z w q\n", "1 2 3\n", {{"y", "up"}}, false},
    };
    for (const auto& c : cases) {
        // Stands in for reading an interface's state; an interface missing from the map gives an
        // empty string, which must count as not up.
        const auto stateOf = [&](const std::string& name) {
            auto it = c.states.find(name);
            return it == c.states.end() ? std::string() : it->second;
        };
        EXPECT_EQ(hasRouteThroughUpInterface(c.ipv4, c.ipv6, stateOf), c.connected) << c.what;
    }
}

TEST(RouteConnection, ReadsTheRouteTableAndTheInterfaceStates) {
    TempFolder temp;
    std::filesystem::create_directories(temp.path() / "proc");
    std::filesystem::create_directories(temp.path() / "sys/eth0");
    std::ofstream(temp.file("proc/route")) << kIpv4Default;
    std::ofstream(temp.file("sys/eth0/operstate")) << "up\n";
    RouteInternetConnection connection(temp.file("proc"), temp.file("sys"));
    EXPECT_TRUE(connection.connected());

    // The same object answers differently once the file changes, so connected() reads the files on
    // each call rather than keeping its first result.
    std::ofstream(temp.file("sys/eth0/operstate")) << "down\n";
    EXPECT_FALSE(connection.connected());
}

}  // namespace
}  // namespace calvora::platform::linux_os
