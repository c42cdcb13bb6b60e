#include "clvra_format/format_run.h"

#include "clvra_format/drive_text.h"
#include "clvra_format/progress_display.h"
#include "engine/progress_estimate.h"
#include "engine/report_texts.h"

namespace calvora::tools {

std::optional<int> answerWithoutWork(const ParseResult& parsed, const char* version) {
    if (!parsed.options) {
        std::fprintf(stderr, "clvra-format: %s\n%s", parsed.error.c_str(), kUsage);
        return kExitUsage;
    }
    if (parsed.options->help) {
        std::fputs(kUsage, stdout);
        std::fputs("\n", stdout);
        std::fputs(kHelp, stdout);
        return kExitFormatted;
    }
    if (parsed.options->version) {
        std::printf("clvra-format %s\n", version);
        return kExitFormatted;
    }
    return std::nullopt;
}

bool confirmFormat(const std::string& what, bool inputIsTerminal, std::istream& input,
                   std::FILE* err) {
    if (!inputIsTerminal) {
        std::fprintf(err, "clvra-format: not asking without a terminal; pass --yes to format %s\n",
                     what.c_str());
        return false;
    }
    std::fprintf(err, "All Data on the device will be lost !\nFormat %s? [y/N] ", what.c_str());
    std::fflush(err);
    std::string answer;
    if (!std::getline(input, answer)) {
        return false;
    }
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES";
}

int runFormat(const engine::EnginePlatform& platform, const std::string& root,
              const FormatOptions& options, const std::string& label, const FormatRunIo& io) {
    engine::Tdorvformatcheckdisk formatter(platform);
    const bool sharedTerminal = io.errIsTerminal && io.outIsTerminal;
    ProgressDisplay progress(io.err, io.errIsTerminal);
    bool told = false;
    auto interrupted = [&] {
        const bool stop = io.interruptRequested();
        if (stop && !told) {
            progress.beforeLine();
            std::fputs("clvra-format: stopping...\n", io.err);
            progress.afterLine();
            told = true;
        }
        return stop;
    };
    // "In use" is the drive check's verdict whenever it is found: before the format or by the
    // library during it.
    bool inUse = false;
    formatter.onInfoEvent = [&](const std::string& line, bool& cancel) {
        inUse = inUse || line.ends_with(engine::report::kVolumeInUse);
        if (sharedTerminal) {
            progress.beforeLine();
        }
        const std::string text = io.toTerminal(line);
        std::fwrite(text.data(), 1, text.size(), io.out);
        std::fputc('\n', io.out);
        std::fflush(io.out);
        if (sharedTerminal) {
            progress.afterLine();
        }
        cancel = interrupted();
    };
    platform::SteadyClock steadyClock;
    const std::int64_t volumeBytes =
        io.volumeBytes > 0 ? io.volumeBytes : platform.volumes.totalBytes(driveNumber(root[0]));
    engine::ProgressEstimator estimator(io.clock != nullptr ? *io.clock : steadyClock, volumeBytes);
    formatter.onProgressEvent = [&](std::int32_t percent, bool& cancel) {
        // A quick format is over in a moment: no estimate.
        if (!formatter.quickFormatGranted()) {
            if (std::optional<engine::ProgressEstimate> estimate = estimator.update(percent)) {
                progress.showEstimate(engine::estimateText(*estimate));
            }
        }
        progress.show(percent);
        cancel = interrupted();
    };

    bool formatted = false;
    try {
        formatted = formatter.FormatDisk(root, 0, options.fileSystemIndex, label, options.quick,
                                         options.clusterSize, options.wholeStick,
                                         options.partitionEndBytes.value_or(0));
    } catch (const engine::FmtChkException& error) {
        progress.finish();
        std::fprintf(io.err, "clvra-format: %s\n", error.what());
        return kExitDriveCheck;
    }
    progress.finish();
    if (io.interruptRequested()) {
        std::fputs("clvra-format: cancelled\n", io.err);
    }
    return formatted ? kExitFormatted : inUse ? kExitDriveCheck : kExitFailed;
}

}  // namespace calvora::tools
