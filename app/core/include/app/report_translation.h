#pragma once

#include <span>
#include <string_view>

namespace calvora::app {

// One rewrite of the day log into Hungarian: the English report text and its Hungarian text
// in Windows-1250 bytes.
struct ReportPair {
    std::string_view oldText;
    std::string_view newText;
    // The Hungarian text goes in before what follows the English text instead of over it.
    bool inserts = false;
};

// The rewrites in the order they are applied; each one sees the file as the ones before it
// left it.
std::span<const ReportPair> hungarianReportPairs();

}  // namespace calvora::app
