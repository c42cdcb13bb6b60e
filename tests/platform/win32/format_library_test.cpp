// The engine bound to a format library of our own through LoadLibraryA, with the library's
// real calling convention: what "FormatEx" receives and how the callback's answer stops it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/Unit_formatdisk.h"
#include "fmifs_stub/fmifs_stub.h"
#include "platform/fake/fake_volumes.h"
#include "platform/win32/win32_format_library.h"
#include "platform/win32/win32_system.h"

namespace calvora::platform::win32 {
namespace {

using fmifs_stub::Step;

class Win32FormatLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The same module the engine gets: a library loads once per process.
        m_stub = ::LoadLibraryA("fmifs.dll");
        ASSERT_NE(m_stub, nullptr) << "fmifs.dll is not beside the test program";
        // GetProcAddress returns a generic function pointer; it passes through a plain void()
        // pointer type before the cast to the entry's own type.
        setScript = reinterpret_cast<fmifs_stub::SetScriptEntry>(
            reinterpret_cast<void (*)()>(::GetProcAddress(m_stub, "CalvoraStubSetScript")));
        record = reinterpret_cast<fmifs_stub::RecordEntry>(
            reinterpret_cast<void (*)()>(::GetProcAddress(m_stub, "CalvoraStubRecord")));
        // Only the test library has these two entries, so finding them shows which fmifs.dll was
        // loaded.
        ASSERT_NE(setScript, nullptr) << "the fmifs.dll found is not the test library";
        ASSERT_NE(record, nullptr);

        // The engine reads this fake E:, labelled OLD with FAT32, instead of any real drive.
        volumes.add('E', u"OLD", u"FAT32", 1LL << 30, 1LL << 29);
        engine.onInfoEvent = [this](const std::string& info, bool& cancel) {
            lines.push_back(info);
            cancel = false;
        };
        engine.onProgressEvent = [this](std::int32_t percent, bool& cancel) {
            progress.push_back(percent);
            // Cancel turns true once a reported percent reaches cancelAtPercent, and -1 means
            // never; with 50, the reports 10 and 50 answer false, then true.
            cancel = cancelAtPercent >= 0 && percent >= cancelAtPercent;
        };
    }
    // This releases the reference taken in SetUp, which keeps the library and its record loaded
    // throughout the test.
    void TearDown() override {
        if (m_stub != nullptr) {
            ::FreeLibrary(m_stub);
        }
    }

    bool hasLine(std::string_view text) const {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }

    fmifs_stub::SetScriptEntry setScript = nullptr;
    fmifs_stub::RecordEntry record = nullptr;

    Win32FormatLibrary library;
    Win32SystemInfo system;
    fake::FakeVolumes volumes;
    Win32Clock clock;
    Win32CodePages codePages;
    // Members are built in declaration order, so library and system exist before binding, and
    // binding before the engine that is given it.
    engine::FmifsBinding binding{library, system};
    engine::Tdorvformatcheckdisk engine{engine::EnginePlatform{binding, volumes, clock, codePages}};

    std::vector<std::string> lines;
    std::vector<std::int32_t> progress;
    std::int32_t cancelAtPercent = -1;

private:
    HMODULE m_stub = nullptr;
};

TEST_F(Win32FormatLibraryTest, FindsTheEntriesByTheirExactNames) {
    ASSERT_TRUE(library.load("fmifs.dll"));
    EXPECT_TRUE(library.hasEntry("FormatEx"));
    EXPECT_TRUE(library.hasEntry("Chkdsk"));
    EXPECT_TRUE(library.hasEntry("EnableVolumeCompession"));
    EXPECT_FALSE(library.hasEntry("EnableVolumeCompression"));  // the usual spelling is absent
    // The name with a zero inside and more characters after it must not match FormatEx, so the
    // whole length counts.
    EXPECT_FALSE(library.hasEntry(std::string_view("FormatEx\0x", 10)));
    library.release();
    // After release no entry is found, even one that was found before.
    EXPECT_FALSE(library.hasEntry("FormatEx"));

    EXPECT_FALSE(library.load("calvora-no-such-library.dll"));
    EXPECT_FALSE(library.load(""));
}

TEST_F(Win32FormatLibraryTest, FormatExGetsUtf16ArgumentsAndItsMessagesBecomeTheReport) {
    // The script plays progress 10, one OEM text line, progress 100, then success 1.
    const Step script[] = {
        {0, 10, nullptr},
        {14, 0, "  Verifying 1024M \x82t\x82 \r\n"},  // OEM text: e acute is 0x82
        {0, 100, nullptr},
        {11, 1, nullptr},
    };
    // setScript also clears the record, so the counts below come from this test alone.
    setScript(script, 4, 0);

    // The lower-case root and label are expected upper-cased in the call; with 0 and 2 as the
    // second and third arguments the call carries mediaFlag 12 and FAT32.
    EXPECT_TRUE(engine.FormatDisk("e:\\", 0, 2, "usb stick", true, 4096));

    const fmifs_stub::Record& call = *record();
    EXPECT_EQ(call.formatExCalls, 1);
    EXPECT_STREQ(call.root, L"E:\\");
    EXPECT_EQ(call.mediaFlag, 12u);
    EXPECT_STREQ(call.fileSystem, L"FAT32");
    EXPECT_STREQ(call.label, L"USB STICK");
    EXPECT_NE(call.quickFormat, FALSE);
    EXPECT_EQ(call.clusterSize, 4096u);
    EXPECT_EQ(call.stepsPlayed, 4);
    EXPECT_EQ(call.stoppedByCaller, 0);

    EXPECT_TRUE(engine.FormatDone);
    // Only the command-0 steps reach the progress callback, giving 10 then 100.
    EXPECT_EQ(progress, (std::vector<std::int32_t>{10, 100}));
    // The converted text is checked only where the OEM code page is 437 and the ANSI code page is
    // 1252, the pair the expected bytes are written for.
    if (::GetOEMCP() == 437 && ::GetACP() == 1252) {
        EXPECT_TRUE(hasLine("Verifying 1024M \xE9t\xE9")) << "OEM text converted and trimmed";
    }
}

TEST_F(Win32FormatLibraryTest, AZeroFromTheCallbackStopsTheLibrary) {
    const Step script[] = {{0, 10, nullptr}, {0, 50, nullptr}, {0, 90, nullptr}, {11, 1, nullptr}};
    setScript(script, 4, 0);
    // The callback answers zero at the second step, 50, so the third and fourth steps never play
    // and stepsPlayed is 2.
    cancelAtPercent = 50;

    EXPECT_FALSE(engine.FormatDisk("E:\\", 1, 0, "X", false, 0));

    const fmifs_stub::Record& call = *record();
    EXPECT_EQ(call.stepsPlayed, 2);
    EXPECT_EQ(call.stoppedByCaller, 1);
    // Arguments 1 and 0 give mediaFlag 8 and NTFS, against 12 and FAT32 for 0 and 2 above.
    EXPECT_EQ(call.mediaFlag, 8u);
    EXPECT_STREQ(call.fileSystem, L"NTFS");
    EXPECT_EQ(call.quickFormat, FALSE);
    EXPECT_FALSE(engine.FormatDone);
}

TEST_F(Win32FormatLibraryTest, CompressionIsAskedUnderTheLibrarysName) {
    // An empty script plays nothing; the last argument is what EnableVolumeCompession returns, 1
    // here and 0 below.
    setScript(nullptr, 0, 1);
    EXPECT_TRUE(engine.EnableCompression("e:\\", true));
    EXPECT_EQ(record()->compressionCalls, 1);
    EXPECT_STREQ(record()->compressionRoot, L"E:\\");
    // true reaches the library as 0xFFFFFFFF, false as 0.
    EXPECT_EQ(record()->compressionEnable, 0xFFFFFFFFu);

    setScript(nullptr, 0, 0);
    EXPECT_FALSE(engine.EnableCompression("E:\\", false));
    EXPECT_EQ(record()->compressionEnable, 0u);
}

}  // namespace
}  // namespace calvora::platform::win32
