/*
 * Keeps drive letters stable across rescans. A key that is present again keeps its letter, keys
 * that have gone lose theirs, and new keys take the lowest free letter in the order of the request
 * list. A letter can also be moved to a key, trading letters with whoever holds it.
 */
#include "storage/discovery/drive_letters.h"

#include <set>

namespace calvora::storage::discovery {
namespace {

// Returns 0 when every letter from the start letter to Z is taken. A floppy goes on to C and
// beyond once A and B are taken.
char lowestFree(const std::set<char>& taken, bool isFloppy) {
    // Floppies take A and B first; every other drive starts at C.
    for (char letter = isFloppy ? 'A' : 'C'; letter <= 'Z'; ++letter) {
        if (taken.count(letter) == 0) {
            return letter;
        }
    }
    return 0;
}

}  // namespace

std::map<std::string, char> DriveLetters::assign(const std::vector<Request>& present) {
    std::map<std::string, char> kept;
    // Departed keys are dropped first, so a letter freed by a removed volume can go to a newcomer
    // in the same call.
    for (const Request& request : present) {
        auto it = m_letters.find(request.key);
        if (it != m_letters.end()) {
            kept.insert(*it);
        }
    }
    m_letters = std::move(kept);
    std::set<char> taken;
    for (const auto& [key, letter] : m_letters) {
        taken.insert(letter);
    }
    for (const Request& request : present) {
        if (m_letters.count(request.key) != 0) {
            continue;
        }
        // A request that finds no free letter gets no entry and is missing from the returned map.
        // A key listed twice is assigned once.
        char letter = lowestFree(taken, request.isFloppy);
        if (letter != 0) {
            m_letters[request.key] = letter;
            taken.insert(letter);
        }
    }
    return m_letters;
}

// An unknown key is ignored. For example, with x on E and y on F, move(x, 'F') leaves y on E and x
// on F. If nobody held the letter, the old one simply becomes free.
void DriveLetters::move(const std::string& key, char letter) {
    const auto present = m_letters.find(key);
    if (present == m_letters.end()) {
        return;
    }
    // A volume that took the letter meanwhile gets this one's letter in exchange.
    for (auto& [other, held] : m_letters) {
        if (held == letter && other != key) {
            held = present->second;
        }
    }
    present->second = letter;
}

// This only reports the letter and does not reserve it, so the next assign may hand it to someone
// else.
char DriveLetters::nextFree(bool isFloppy) const {
    std::set<char> taken;
    for (const auto& [key, letter] : m_letters) {
        taken.insert(letter);
    }
    return lowestFree(taken, isFloppy);
}

}  // namespace calvora::storage::discovery
