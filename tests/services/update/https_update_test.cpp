/*
 * Runs a full update over HTTPS, served by openssl s_server in -WWW mode with a certificate made
 * for 127.0.0.1. The fixture's client, relying on the system's certificate store, must fail to
 * fetch the control file. A second client that trusts the test's certificate file then installs a
 * file through a new TWebUpdate. The test is skipped when openssl is not on the path.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "update_fixture.h"

namespace calvora::services::update::test {
namespace {

namespace fs = std::filesystem;

// The shell exits with 0 only when openssl can be found on the path.
bool haveOpenssl() {
    return std::system("command -v openssl >/dev/null 2>&1") == 0;
}

// `openssl s_server -WWW` serving a folder over HTTPS on 127.0.0.1 with a certificate made for
// the test.
class TlsFileServer {
public:
    // On any failure the constructor returns early with m_port left at 0, which running() reports
    // as not started.
    TlsFileServer(const fs::path& folder, const fs::path& work) {
        m_cert = (work / "cert.pem").string();
        const std::string key = (work / "key.pem").string();
        const std::string make =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
            "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
            key + "' -out '" + m_cert + "' >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) {
            return;
        }
        // The pipe carries the child's standard output back, since that is where the server
        // reports the port it was given.
        int out[2];
        if (::pipe(out) != 0) {
            return;
        }
        // In the child, stdout goes into the pipe and stderr to /dev/null, and the working folder
        // becomes the served folder because -WWW serves paths relative to it; a failed chdir or
        // exec exits with 127.
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, STDERR_FILENO);
            ::close(out[0]);
            if (::chdir(folder.c_str()) != 0) {
                ::_exit(127);
            }
            ::execlp("openssl", "openssl", "s_server", "-accept", "127.0.0.1:0", "-WWW", "-cert",
                     m_cert.c_str(), "-key", key.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        // A line "ACCEPT 127.0.0.1:<port>" names the port once the server listens.
        std::FILE* stream = ::fdopen(out[0], "r");
        char line[256] = {};
        // Port 0 in -accept lets the system choose one; the loop reads lines until one starting
        // with ACCEPT gives the port after its last colon. If the child ends first, fgets returns
        // null and the port stays 0.
        while (stream != nullptr && m_port == 0 && std::fgets(line, sizeof line, stream)) {
            const std::string text(line);
            const auto colon = text.rfind(':');
            if (text.rfind("ACCEPT", 0) == 0 && colon != std::string::npos) {
                m_port = std::atoi(text.c_str() + colon + 1);
            }
        }
        // The read end stays open until the destructor, so the server's later output still has a
        // reader.
        m_stream = stream;
    }
    // The child is stopped and reaped before its pipe is closed.
    ~TlsFileServer() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_stream != nullptr) {
            std::fclose(m_stream);
        }
    }

    bool running() const { return m_port > 0; }
    std::string url(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(m_port) + path;
    }
    const std::string& certificate() const { return m_cert; }

private:
    std::string m_cert;
    pid_t m_pid = -1;
    int m_port = 0;
    std::FILE* m_stream = nullptr;
};

TEST_F(UpdateServerTest, AnUpdateOverHttpsWithTheServersCertificateChecked) {
    if (!haveOpenssl()) {
        GTEST_SKIP() << "openssl is not installed: no HTTPS server for this test";
    }
    TlsFileServer tls(m_served, m_temp.path());
    ASSERT_TRUE(tls.running()) << "openssl s_server did not start";

    // offer writes plain-HTTP file URLs from m_server; only the file's URL is switched to the TLS
    // server, which serves the same m_served folder at /files/1.
    std::string control = offer("2.3.0.0", {{"help/clvra-e.chm", "help over https"}});
    const std::string plain = m_server.url("/files/1");
    control.replace(control.find(plain), plain.size(), tls.url("/files/1"));
    // The control file is signed after the rewrite, so the signature covers the https address.
    publish(control);

    // The system's certificate store does not know the test's certificate.
    m_webUpdate.setURL(tls.url(kControlPath));
    // The handshake fails, the query offers nothing, and the log records the failed download.
    EXPECT_FALSE(m_webUpdate.queryNewVersion(false));
    EXPECT_NE(logText().find("could not be downloaded"), std::string::npos);

    // This client trusts the test's certificate file; the new TWebUpdate reuses the fixture's
    // other services, the same current version and the same public key.
    platform::linux_os::CurlHttpClient trusting(tls.certificate());
    TWebUpdate webUpdate({trusting, m_location, m_restart, m_language, m_view}, "2.2.0.1",
                         m_key.publicKey);
    webUpdate.setURL(tls.url(kControlPath));
    ASSERT_TRUE(webUpdate.queryNewVersion(false)) << logText();
    EXPECT_EQ(webUpdate.runUpdate(false), UpdateRunOutcome::Installed) << logText();
    EXPECT_EQ(programFile("help/clvra-e.chm"), "help over https");
}

}  // namespace
}  // namespace calvora::services::update::test
