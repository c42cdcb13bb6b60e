/*
 * Builds the shared setting of the update tests: a temporary folder holding a served tree behind a
 * LocalHttpServer and a program folder with an executable "clvra", a fresh Ed25519 key pair, and a
 * TWebUpdate wired to the fixture's services and pointed at the control path. offer writes the
 * files to serve and returns control text describing them. publish writes that text together with
 * the chosen kind of signature. The readers return the update log, a listing of the program folder
 * or one program file.
 */
#include "update_fixture.h"

#include <fstream>
#include <sstream>

namespace calvora::services::update::test {

namespace fs = std::filesystem;

namespace {

// Parent folders are made first so nested names such as "files/1" or "update/clvra/..." can be
// written.
void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A fixed clock handed to TWebUpdate, so the time it sees does not depend on when the test runs;
// fields not set stay zero.
std::tm fixedTime() {
    std::tm time{};
    time.tm_year = 2026 - 1900;
    time.tm_mon = 11;
    time.tm_mday = 11;
    time.tm_hour = 14;
    time.tm_min = 3;
    return time;
}

}  // namespace

// Members are built in their declaration order in the header: m_temp before the paths, m_served
// before m_server, m_key before m_webUpdate, and every service passed to m_webUpdate is declared
// before it.
UpdateServerTest::UpdateServerTest()
    : m_served(m_temp.path() / "served"),
      m_program(m_temp.path() / "program"),
      m_server(m_served),
      m_key(*generateEd25519KeyPair()),
      m_webUpdate({m_http, m_location, m_restart, m_language, m_view}, "2.2.0.1", m_key.publicKey,
                  fixedTime),
      m_startFolder(fs::current_path()) {
    // The served folder exists even when nothing is published, so the server has a root to look
    // in.
    fs::create_directories(m_served);
    writeFile(m_program / "clvra", kOldProgram);
    // The old program gets owner read, write and execute plus read and execute for others, like an
    // installed program file.
    fs::permissions(m_program / "clvra", fs::perms::owner_all | fs::perms::group_read |
                                             fs::perms::group_exec | fs::perms::others_read |
                                             fs::perms::others_exec);
    // FixedProgramLocation derives the program folder from this path.
    m_location.path = (m_program / "clvra").string();
    m_webUpdate.setURL(m_server.url(kControlPath));
}

UpdateServerTest::~UpdateServerTest() {
    // The update run moves into the program folder, which the temporary folder removes.
    fs::current_path(m_startFolder);
}

// Files are numbered from 1 in list order and served at /files/<n>; size and sha256 always
// describe body, even when servedBody differs, so a test can serve wrong bytes or announce a wrong
// size. Two files give [file.1] at /files/1 and [file.2] at /files/2.
std::string UpdateServerTest::offer(const std::string& version,
                                    const std::vector<ServedFile>& files) {
    std::string text = "; test update\r\n[update]\r\nnewversion=" + version + "\r\n";
    int number = 0;
    for (const ServedFile& file : files) {
        ++number;
        const std::string path = "/files/" + std::to_string(number);
        writeFile(m_served / path.substr(1), file.servedBody.value_or(file.body));
        text += "\r\n[file." + std::to_string(number) + "]\r\nname=" + file.name +
                "\r\nurl=" + m_server.url(path) +
                "\r\nsize=" + std::to_string(file.announcedSize.value_or(file.body.size())) +
                "\r\nsha256=" + sha256OfBytes(file.body) + "\r\n";
    }
    return text;
}

void UpdateServerTest::publish(const std::string& controlText, Signing signing) {
    // The control path's leading slash is dropped so it lands under m_served.
    const fs::path control = m_served / std::string(kControlPath).substr(1);
    writeFile(control, controlText);
    fs::path signature = control;
    signature += ".sig";
    // Any earlier signature is removed first, so Signing::None really leaves none.
    fs::remove(signature);
    switch (signing) {
        case Signing::Trusted:
            // Trusted signs with the fixture's key, OtherKey with a freshly generated key the
            // component does not trust, and Garbled writes text that is no signature.
            writeFile(signature, toHex(*signEd25519(m_key.privateKey, controlText)) + "\n");
            break;
        case Signing::OtherKey:
            writeFile(signature,
                      toHex(*signEd25519(generateEd25519KeyPair()->privateKey, controlText)));
            break;
        case Signing::Garbled:
            writeFile(signature, "not a signature\n");
            break;
        case Signing::None:
            break;
    }
}

// Returns an empty string when no log has been written yet.
std::string UpdateServerTest::logText() const {
    std::ifstream in(m_program / "WUPDATE.LOG", std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The log is left out of the listing, so comparing before and after shows only changes the update
// made to the program's files.
std::set<std::string> UpdateServerTest::programFolderListing() const {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(m_program)) {
        const std::string name = entry.path().lexically_relative(m_program).generic_string();
        if (name != "WUPDATE.LOG") {
            names.insert(name);
        }
    }
    return names;
}

// Returns an empty string when the file does not exist.
std::string UpdateServerTest::programFile(const std::string& name) const {
    std::ifstream in(m_program / name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace calvora::services::update::test
