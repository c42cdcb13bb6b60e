// A stand-in for the system's format library: the three entries the engine binds, with the
// library's calling convention, and two more through which a test scripts and inspects it.
#include "fmifs_stub.h"

#include <cwchar>

using calvora::fmifs_stub::kMaxSteps;
using calvora::fmifs_stub::Record;
using calvora::fmifs_stub::Step;

namespace {

using Callback = BOOLEAN(WINAPI*)(DWORD command, DWORD subAction, PVOID data);

Step g_script[kMaxSteps];
int g_scriptLength = 0;
BOOLEAN g_compressionResult = 0;
Record g_record;

void copyText(WCHAR* target, std::size_t size, const WCHAR* source) {
    std::wcsncpy(target, source != nullptr ? source : L"", size - 1);
    target[size - 1] = L'\0';
}

struct TextOutput {
    DWORD lines;
    const char* output;
};

}  // namespace

extern "C" {

__declspec(dllexport) void WINAPI
    FormatEx(PWCHAR root, DWORD mediaFlag, PWCHAR fileSystem, PWCHAR label, BOOL quickFormat,
             DWORD clusterSize, Callback callback) {
    ++g_record.formatExCalls;
    copyText(g_record.root, 16, root);
    g_record.mediaFlag = mediaFlag;
    copyText(g_record.fileSystem, 16, fileSystem);
    copyText(g_record.label, 32, label);
    g_record.quickFormat = quickFormat;
    g_record.clusterSize = clusterSize;
    g_record.stepsPlayed = 0;
    g_record.stoppedByCaller = 0;
    for (int i = 0; i < g_scriptLength; ++i) {
        const Step& step = g_script[i];
        DWORD percent = step.value;
        BOOLEAN success = static_cast<BOOLEAN>(step.value);
        TextOutput output{1, step.text};
        PVOID data = nullptr;
        if (step.command == 0) {
            data = &percent;
        } else if (step.command == 11) {
            data = &success;
        } else if (step.command == 14) {
            data = &output;
        }
        ++g_record.stepsPlayed;
        if (!callback(step.command, 0, data)) {
            g_record.stoppedByCaller = 1;
            return;
        }
    }
}

// Never called by the engine: its presence is what counts.
__declspec(dllexport) void WINAPI Chkdsk() {}

// The library's own spelling of the name.
__declspec(dllexport) BOOLEAN WINAPI EnableVolumeCompession(PWCHAR root, DWORD enable) {
    ++g_record.compressionCalls;
    copyText(g_record.compressionRoot, 16, root);
    g_record.compressionEnable = enable;
    return g_compressionResult;
}

__declspec(dllexport) void WINAPI
    CalvoraStubSetScript(const Step* steps, int count, BOOLEAN compressionResult) {
    g_scriptLength = count < kMaxSteps ? count : kMaxSteps;
    for (int i = 0; i < g_scriptLength; ++i) {
        g_script[i] = steps[i];
    }
    g_compressionResult = compressionResult;
    g_record = Record{};
}

__declspec(dllexport) const Record* WINAPI CalvoraStubRecord() {
    return &g_record;
}

}  // extern "C"
