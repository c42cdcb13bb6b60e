#pragma once

// What the test format library and its tests share: the script it plays to the callback and
// the record of how it was called.
#include <windows.h>

namespace calvora::fmifs_stub {

// One callback: command 0 gets `value` as the percent, 11 gets it as the success byte, 14
// gets `text` as OEM output; any other command gets no data.
struct Step {
    DWORD command;
    DWORD value;
    const char* text;
};

constexpr int kMaxSteps = 16;

struct Record {
    int formatExCalls;
    WCHAR root[16];
    DWORD mediaFlag;
    WCHAR fileSystem[16];
    WCHAR label[32];
    BOOL quickFormat;
    DWORD clusterSize;
    int stepsPlayed;      // callbacks made during the last "FormatEx"
    int stoppedByCaller;  // 1 when the callback answered zero
    int compressionCalls;
    WCHAR compressionRoot[16];
    DWORD compressionEnable;
};

using SetScriptEntry = void(WINAPI*)(const Step* steps, int count, BOOLEAN compressionResult);
using RecordEntry = const Record*(WINAPI*)();

}  // namespace calvora::fmifs_stub
