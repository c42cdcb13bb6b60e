#pragma once

#include <cstdint>

namespace calvora::storage {

// The callback codes of the Windows format library this one reports through. The engine
// gives 1, 6, 7, 8, 11, 16 texts of their own; the others keep the numbers Windows uses for
// the same situation, so a report reads as it would there.
namespace fmifs_code {
inline constexpr std::uint32_t kProgress = 0;
inline constexpr std::uint32_t kStructureDone = 1;
inline constexpr std::uint32_t kAccessDenied = 6;
inline constexpr std::uint32_t kFsNotSupported = 7;
inline constexpr std::uint32_t kVolumeInUse = 8;
inline constexpr std::uint32_t kDone = 11;
inline constexpr std::uint32_t kBadLabel = 12;
inline constexpr std::uint32_t kOutput = 14;
inline constexpr std::uint32_t kClusterSizeTooSmall = 16;
inline constexpr std::uint32_t kClusterSizeTooBig = 17;
inline constexpr std::uint32_t kVolumeTooSmall = 18;
inline constexpr std::uint32_t kVolumeTooBig = 19;
}  // namespace fmifs_code

}  // namespace calvora::storage
