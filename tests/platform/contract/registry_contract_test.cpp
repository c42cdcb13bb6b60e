// The registry record under HKEY_CURRENT_USER: keys made on demand, values replaced in place.
#include <gtest/gtest.h>

#include <random>

#include "contract_platform.h"

namespace calvora::platform::contract {
namespace {

class RegistryContract : public ::testing::Test {
protected:
    // A random number in the path gives each run a key of its own, and the destructor deletes that
    // whole tree even after a failed assertion.
    RegistryContract()
        : keyPath("\\Software\\CalvoraContract\\Run" + std::to_string(std::random_device()())) {}
    ~RegistryContract() override { removeUserKey(keyPath); }

    std::unique_ptr<UserRegistry> registry = makeUserRegistry();
    const std::string keyPath;
};

TEST_F(RegistryContract, CreatesTheKeyWithItsParentsAndStoresBothKinds) {
    // Neither CalvoraContract nor the Run key exists yet, so createKey has to make the parents
    // too; the values are read back through the raw API only after the handle is closed.
    auto key = registry->createKey(keyPath);
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(key->setDword("FileSystem", 0xFFFFFFFFu));
    EXPECT_TRUE(key->setString("ProgVers", "1.4.3.310"));
    EXPECT_TRUE(key->setString("Path", "C:\\Program Files\\Calvora\\"));
    key.reset();  // RegCloseKey

    EXPECT_EQ(readUserValue(keyPath, "FileSystem"), RegistryValue(0xFFFFFFFFu));
    EXPECT_EQ(readUserValue(keyPath, "ProgVers"), RegistryValue(std::string("1.4.3.310")));
    EXPECT_EQ(readUserValue(keyPath, "Path"),
              RegistryValue(std::string("C:\\Program Files\\Calvora\\")));
    EXPECT_EQ(readUserValue(keyPath, "Missing"), std::nullopt);
}

TEST_F(RegistryContract, ReopeningReplacesValuesWhateverTheirLetterCase) {
    // The first handle is a temporary, closed at the end of this statement; the second createKey
    // opens the existing key, and registry value names match regardless of letter case, so
    // filesystem replaces FileSystem.
    ASSERT_TRUE(registry->createKey(keyPath)->setDword("FileSystem", 1));
    auto again = registry->createKey(keyPath);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->setDword("filesystem", 2));
    EXPECT_TRUE(again->setString("Empty", ""));
    again.reset();
    EXPECT_EQ(readUserValue(keyPath, "FILESYSTEM"), RegistryValue(2u));
    // An empty string is stored as a value and read back as an empty string rather than as
    // missing.
    EXPECT_EQ(readUserValue(keyPath, "Empty"), RegistryValue(std::string()));
}

}  // namespace
}  // namespace calvora::platform::contract
