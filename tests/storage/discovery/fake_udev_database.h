#pragma once

#include <map>
#include <string>

#include "storage/seams/udev_database.h"

namespace calvora::storage {

// A udev database of the test's own, by device number; counts what is asked of it.
class FakeUdevDatabase final : public UdevDatabase {
public:
    std::optional<UdevRecord> record(const std::string& devNumber) override {
        ++asked;
        const auto found = records.find(devNumber);
        return found != records.end() ? std::optional<UdevRecord>(found->second) : std::nullopt;
    }

    std::map<std::string, UdevRecord> records;
    int asked = 0;
};

}  // namespace calvora::storage
