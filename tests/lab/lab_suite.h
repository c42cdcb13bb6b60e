#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "lab_guest.h"

namespace calvora::lab {

// Says in the test's output what it checks, so a log read alone tells what passed or failed.
inline void checks(const std::string& what) {
    std::printf("[  CHECKS  ] %s\n", what.c_str());
    std::fflush(stdout);
}

// The guest the running suites share: kept from one suite to the next while they ask for the
// same guest name (a TCG boot costs 15 to 30 s), stopped when another is asked for and at exit.
// Throws when it does not boot.
LabGuest& sharedGuest(const std::string& name, std::vector<LabDisk> (*disks)());

// A test suite on a shared guest: Suite names it (kGuestName) and its disks (disks()). Suites
// of one guest share a name prefix, so scripts/lab runs each group in a process of its own.
// Without qemu or a prepared kernel every test skips with the reason; a guest that does not
// boot fails every test with its console.
template <typename Suite>
class LabSuite : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string unavailable = LabGuest::unavailableReason();
        if (!unavailable.empty()) {
            GTEST_SKIP() << unavailable;
        }
        try {
            m_guest = &sharedGuest(Suite::kGuestName, &Suite::disks);
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
    }

    LabGuest& guest() { return *m_guest; }

private:
    LabGuest* m_guest = nullptr;
};

}  // namespace calvora::lab
