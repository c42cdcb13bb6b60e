/*
 * Runs the sign-update command in process, with its output and errors caught in strings, through
 * key generation, describing a file, signing a control file and verifying it. The public key is
 * the first 64 characters keygen prints. Verify checks the control file against the signature that
 * sign wrote beside it, so any later change to the file is caught. Exit code 0 is success, 1 a
 * refusal or failure, and 2 bad usage.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "sign_update/sign_update_commands.h"
#include "temp_folder.h"

namespace calvora::tools {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int code;
    std::string out;
    std::string err;
};

ToolRun run(const std::vector<std::string>& arguments) {
    std::ostringstream out, err;
    const int code = runSignUpdate(arguments, out, err);
    return {code, out.str(), err.str()};
}

TEST(SignUpdate, AReleaseIsDescribedSignedAndVerified) {
    TempFolder temp;
    const std::string key = temp.file("release.key");
    const ToolRun keygen = run({"keygen", key});
    ASSERT_EQ(keygen.code, 0) << keygen.err;
    const std::string publicKey = keygen.out.substr(0, 64);
    // The private key file is readable and writable by its owner only.
    EXPECT_EQ(fs::status(key).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // An existing key is never overwritten.
    EXPECT_EQ(run({"keygen", key}).code, 1);

    // Three bytes, so the section gives size=3 and the sha256 of those bytes.
    std::ofstream(temp.file("clvra"), std::ios::binary) << "abc";
    const ToolRun section =
        run({"describe", "1", "clvra", "https://update.calvora.example/c", temp.file("clvra")});
    ASSERT_EQ(section.code, 0) << section.err;
    EXPECT_EQ(section.out,
              "[file.1]\nname=clvra\nurl=https://update.calvora.example/c\nsize=3\nsha256="
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n");

    const std::string control = temp.file("clvra_update.inf");
    // The control file is an [update] header followed by the section describe printed.
    std::ofstream(control, std::ios::binary) << "[update]\nnewversion=2.3.0.0\n" << section.out;
    ASSERT_EQ(run({"sign", key, control}).code, 0);
    EXPECT_EQ(run({"verify", publicKey, control}).code, 0);

    // Anything added after signing makes verify fail.
    std::ofstream(control, std::ios::app) << "; changed after signing\n";
    EXPECT_EQ(run({"verify", publicKey, control}).code, 1);
}

TEST(SignUpdate, RefusesWhatTheProgramWouldRefuse) {
    TempFolder temp;
    const std::string key = temp.file("k");
    ASSERT_EQ(run({"keygen", key}).code, 0);
    const std::string control = temp.file("bad.inf");
    std::ofstream(control) << "[update]\nnewversion=2.3\n";

    // A control file without a [file.<n>] section is refused, and no .sig file is left behind.
    const ToolRun sign = run({"sign", key, control});
    EXPECT_EQ(sign.code, 1);
    EXPECT_NE(sign.err.find("no [file.<n>] section"), std::string::npos) << sign.err;
    EXPECT_FALSE(fs::exists(control + ".sig"));
    // A file name holding a parent folder is refused.
    EXPECT_EQ(run({"describe", "1", "../clvra", "https://h/c", key}).code, 1);
    EXPECT_EQ(run({"sign", temp.file("missing"), control}).code, 1);
    EXPECT_EQ(run({}).code, 2);
    EXPECT_EQ(run({"sign", key}).code, 2);
}

}  // namespace
}  // namespace calvora::tools
