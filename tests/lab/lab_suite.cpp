#include "lab_suite.h"

namespace calvora::lab {

namespace {

struct Shared {
    std::string name;
    std::unique_ptr<LabGuest> guest;
    std::string bootError;
};

Shared& shared() {
    static Shared s_shared;
    return s_shared;
}

}  // namespace

LabGuest& sharedGuest(const std::string& name, std::vector<LabDisk> (*disks)()) {
    Shared& current = shared();
    if (current.name != name) {
        current.guest.reset();
        current.name = name;
        current.bootError.clear();
        try {
            current.guest = std::make_unique<LabGuest>(name, disks());
        } catch (const std::exception& error) {
            current.bootError = error.what();
        }
    }
    if (!current.guest) {
        // Booted once only: the other tests of a guest that failed fail at once.
        throw std::runtime_error(current.bootError);
    }
    return *current.guest;
}

}  // namespace calvora::lab
