#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "local_http_server.h"
#include "platform/fake/fake_settings_services.h"
#include "platform/linux/curl_http_client.h"
#include "platform/program_location.h"
#include "temp_folder.h"
#include "update/TWebUpdate.h"

namespace calvora::services::update::test {

class FixedProgramLocation final : public platform::ProgramLocation {
public:
    std::string path;
    std::string programPath() override { return path; }
    std::string programFolder() override {
        return std::filesystem::path(path).parent_path().string() + "/";
    }
};

class RecordingRunView final : public UpdateRunView {
public:
    std::vector<std::string> shown;
    int progressCalls = 0;
    int hidden = 0;
    bool cancelDownloads = false;
    bool answerYes = true;
    std::vector<std::u16string> questions;
    int closed = 0;

    void showProgress(const std::string& fileName, int index, int count) override {
        shown.push_back(fileName + " " + std::to_string(index) + "/" + std::to_string(count));
    }
    bool progress(std::uint64_t, std::uint64_t) override {
        ++progressCalls;
        return !cancelDownloads;
    }
    void hideProgress() override { ++hidden; }
    bool confirmShutdown(const std::u16string& text) override {
        questions.push_back(text);
        return answerYes;
    }
    void closeApplication() override { ++closed; }
};

// One file of an offered update: what the control file says and what the server sends.
struct ServedFile {
    ServedFile(std::string name, std::string body, std::optional<std::string> servedBody = {},
               std::optional<std::uint64_t> announcedSize = {})
        : name(std::move(name)),
          body(std::move(body)),
          servedBody(std::move(servedBody)),
          announcedSize(announcedSize) {}

    std::string name;
    std::string body;
    // When set, the server sends this instead of body (size and SHA-256 still describe body).
    std::optional<std::string> servedBody;
    // When set, the control file announces this size instead of body's.
    std::optional<std::uint64_t> announcedSize;
};

enum class Signing { Trusted, OtherKey, None, Garbled };

// A program folder with the program file "clvra" in it, a server folder behind a real HTTP
// server on 127.0.0.1, a key pair of the test's own and the component trusting it.
class UpdateServerTest : public ::testing::Test {
protected:
    static constexpr const char* kOldProgram = "the running program, version 2.2.0.1";
    static constexpr const char* kControlPath = "/update/clvra/clvra_update.inf";

    UpdateServerTest();
    ~UpdateServerTest() override;

    // The control file offering version with these files (served under /files/<n>).
    std::string offer(const std::string& version, const std::vector<ServedFile>& files);
    void publish(const std::string& controlText, Signing signing = Signing::Trusted);
    std::string logText() const;
    // Every file and folder under the program folder, relative, "/" between parts.
    std::set<std::string> programFolderListing() const;
    std::string programFile(const std::string& name) const;

    TempFolder m_temp;
    std::filesystem::path m_served;
    std::filesystem::path m_program;
    LocalHttpServer m_server;
    Ed25519KeyPair m_key;
    platform::linux_os::CurlHttpClient m_http;
    FixedProgramLocation m_location;
    platform::fake::FakeInstanceRestart m_restart;
    platform::fake::FakeSystemLanguage m_language;
    RecordingRunView m_view;
    TWebUpdate m_webUpdate;
    std::filesystem::path m_startFolder;
};

}  // namespace calvora::services::update::test
