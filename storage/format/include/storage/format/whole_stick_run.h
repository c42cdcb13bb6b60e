#pragma once

#include <optional>

#include "platform/format_library.h"
#include "storage/format/format_plan.h"
#include "storage/format/linux_format_library.h"
#include "storage/seams/volume_devices.h"

namespace calvora::storage::format {

// "FormatEx" with the whole stick chosen: the disk behind the drive letter (the disk itself,
// or the disk one of its partitions lies on) loses every signature and its partition table,
// gets a new table with one partition from 1 MiB to its end, the kernel is told of it, and the
// partition is formatted. Every check comes first: a refused run leaves the disk exactly as it
// was. Each step reports its lines through the callback, as the rest of the library does.
void formatWholeStick(VolumeDevices& devices, const LinuxFormatOptions& options,
                      const platform::FormatExArguments& arguments,
                      platform::FormatCallback callback);

// Every check of formatWholeStick, and nothing else: no write, no unmount. The refusal, or
// none.
std::optional<PlanRefusal> wholeStickRefusal(VolumeDevices& devices,
                                             const LinuxFormatOptions& options,
                                             const platform::FormatExArguments& arguments);

}  // namespace calvora::storage::format
