#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace calvora::services::help_viewer {

// One line of a compiled help file's table of contents.
struct ContentsEntry {
    std::string name;   // bytes as stored, in the file's code page
    std::string local;  // the topic's path inside the file, as written ("index.html")
    int depth = 0;      // 0 for the outermost list
};

// Reads the entries of a contents file (".hhc": nested <UL> lists of
// <OBJECT type="text/sitemap"> with "Name" and "Local" parameters), in order. Tags and
// parameter names are matched without regard to letter case; entries without a name are
// skipped; anything malformed ends the list where it stops making sense.
std::vector<ContentsEntry> parseSitemap(std::string_view text);

}  // namespace calvora::services::help_viewer
