#pragma once

#include <string>
#include <vector>

namespace calvora::platform::linux_os {

// Texts in the form exec and posix_spawn take them (argv, envp): a pointer to each, then a
// null. The texts must stay alive, and unchanged, while the pointers are used.
inline std::vector<char*> execArguments(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace calvora::platform::linux_os
