#pragma once

#include <string_view>

namespace calvora::services::links {

// Tells the user that an address could not be opened, and shows it so that it can be copied
// into a browser or mail program by hand.
class UnopenedLinkNotice {
public:
    virtual ~UnopenedLinkNotice() = default;

    virtual void showUnopenedLink(std::string_view target) = 0;
};

}  // namespace calvora::services::links
