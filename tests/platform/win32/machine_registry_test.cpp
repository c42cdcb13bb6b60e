// HKEY_LOCAL_MACHINE as the USB watcher reads it: subkeys in order, string values only.
#include <windows.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/win32/win32_registry.h"

namespace calvora::platform::win32 {
namespace {

class MachineRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        HKEY key = nullptr;
        // Creating Disk&Ven_A also creates the random root above it; failure here means the test
        // skips.
        if (::RegCreateKeyExA(HKEY_LOCAL_MACHINE, (root + "\\Disk&Ven_A").c_str(), 0, nullptr, 0,
                              KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
            GTEST_SKIP() << "HKEY_LOCAL_MACHINE is not writable here (needs administrator rights)";
        }
        const char text[] = "USB Mass Storage Device";
        ::RegSetValueExA(key, "DeviceDesc", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                         sizeof(text));
        // A DWORD value sits beside the string so the test can see that only string values are
        // listed.
        const DWORD number = 7;
        ::RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                         sizeof(number));
        ::RegCloseKey(key);
        ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, (root + "\\Disk&Ven_B").c_str(), 0, nullptr, 0,
                          KEY_WRITE, nullptr, &key, nullptr);
        ::RegCloseKey(key);
    }
    // RegDeleteTreeA removes the root with both subkeys and their values.
    void TearDown() override { ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, root.c_str()); }

    // A random suffix keeps separate runs from sharing one key.
    const std::string root = "SOFTWARE\\CalvoraTest" + std::to_string(std::random_device()());
    Win32MachineRegistry registry;
};

TEST_F(MachineRegistryTest, ListsSubkeysAndStringValues) {
    const auto parent = registry.openKey(root);
    ASSERT_TRUE(parent.has_value());
    // The subkeys are expected in name order, A before B.
    EXPECT_EQ(parent->subkeys, (std::vector<std::string>{"Disk&Ven_A", "Disk&Ven_B"}));

    // A path from the root and other letter case name the same key; the DWORD is left out.
    const auto key = registry.openKey("\\" + root + "\\DISK&VEN_A");
    ASSERT_TRUE(key.has_value());
    // Exactly one value, because the DWORD Number is left out.
    ASSERT_EQ(key->values.size(), 1u);
    EXPECT_EQ(key->values[0].first, "DeviceDesc");
    EXPECT_EQ(key->values[0].second, "USB Mass Storage Device");
}

TEST_F(MachineRegistryTest, MissingOrMalformedPathsOpenNothing) {
    EXPECT_FALSE(registry.openKey(root + "\\Missing").has_value());
    // A path with a zero byte at its end must open nothing rather than be cut at the zero into a
    // valid path.
    EXPECT_FALSE(registry.openKey(std::string(root + "\\Disk&Ven_A").append(1, '\0')).has_value());
}

}  // namespace
}  // namespace calvora::platform::win32
