/*
 * Carries out the four clvra-sign-update commands on top of the update library's Ed25519, SHA-256,
 * hex and control-file helpers. runSignUpdate picks a command by its name and exact argument
 * count. Each command returns 0 on success and 1 on failure, writing results to out and reasons to
 * err. keygen writes the private key that sign reads back, and sign writes the .sig file that
 * verify checks against the public key.
 */
#include "sign_update/sign_update_commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "update/control_file.h"
#include "update/safe_name.h"
#include "update/update_crypto.h"

namespace calvora::tools {

using namespace calvora::services::update;

namespace {

constexpr const char* kUsage =
    "usage: clvra-sign-update keygen <private-key-file>\n"
    "       clvra-sign-update describe <n> <name> <url> <file>\n"
    "       clvra-sign-update sign <private-key-file> <control-file>\n"
    "       clvra-sign-update verify <public-key> <control-file>\n";

// Reads the whole file as bytes; a missing file or one longer than limit gives nullopt. The size
// is checked only after everything has been read.
std::optional<std::string> readWhole(const std::string& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (text.str().size() > limit) {
        return std::nullopt;
    }
    return text.str();
}

// The private key goes only into a new file that nobody else may read.
bool writePrivateKey(const std::string& path, const std::string& hex) {
    // O_EXCL refuses an existing path, so an old key is never overwritten; mode 0600 is still
    // subject to the umask.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        return false;
    }
    const std::string line = hex + "\n";
    // A short write counts as failure, and the descriptor is closed either way.
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    return ::close(fd) == 0 && written;
}

int keygen(const std::string& keyFile, std::ostream& out, std::ostream& err) {
    const auto pair = generateEd25519KeyPair();
    if (!pair || !writePrivateKey(keyFile, toHex(pair->privateKey))) {
        err << "could not create the new key file " << keyFile << " (it must not exist yet)\n";
        return 1;
    }
    out << toHex(pair->publicKey) << "\n";
    return 0;
}

int describe(const std::vector<std::string>& a, std::ostream& out, std::ostream& err) {
    // a[0] is the command name, so the four operands start at a[1].
    const std::string &number = a[1], &name = a[2], &url = a[3], &file = a[4];
    const auto digest = sha256OfFile(file);
    // Both checks come before any output, so a refused describe prints nothing on out.
    if (!isSafeFileName(name) || !digest) {
        err << (digest ? "the name leaves the program folder: " + name : "cannot read " + file)
            << "\n";
        return 1;
    }
    out << "[file." << number << "]\nname=" << name << "\nurl=" << url
        << "\nsize=" << std::filesystem::file_size(file) << "\nsha256=" << *digest << "\n";
    return 0;
}

int sign(const std::string& keyFile, const std::string& controlFile, std::ostream& out,
         std::ostream& err) {
    // The key text goes to fromHex<32>, so a key that does not decode to 32 bytes is reported as
    // unreadable.
    const auto keyText = readWhole(keyFile, 1024);
    const auto key = keyText ? fromHex<32>(*keyText) : std::nullopt;
    const auto control = readWhole(controlFile, kMaxControlFileBytes);
    if (!key || !control) {
        err << "cannot read " << (key ? "the control file " + controlFile : "the key " + keyFile)
            << "\n";
        return 1;
    }
    // A control file the program would reject is never signed.
    std::string error;
    if (!parseControlFile(*control, error)) {
        err << controlFile << ": " << error << "\n";
        return 1;
    }
    const auto signature = signEd25519(*key, *control);
    // The signature is written as one line of hex, the form verify reads back with fromHex<64>.
    std::ofstream sig(controlFile + ".sig", std::ios::binary | std::ios::trunc);
    if (!signature || !(sig << toHex(*signature) << "\n") || !sig.flush()) {
        err << "could not write " << controlFile << ".sig\n";
        return 1;
    }
    out << "signed " << controlFile << "\n";
    return 0;
}

int verify(const std::string& publicKey, const std::string& controlFile, std::ostream& out,
           std::ostream& err) {
    const auto key = fromHex<32>(publicKey);
    const auto control = readWhole(controlFile, kMaxControlFileBytes);
    const auto signatureText = readWhole(controlFile + ".sig", 1024);
    const auto signature = signatureText ? fromHex<64>(*signatureText) : std::nullopt;
    // Every failure, from an unreadable key to a mismatch, gives the same message and exit code 1.
    if (!key || !control || !signature || !verifyEd25519(*key, *control, *signature)) {
        err << controlFile << ": no valid signature by this key\n";
        return 1;
    }
    out << controlFile << ": signature valid\n";
    return 0;
}

}  // namespace

int runSignUpdate(const std::vector<std::string>& a, std::ostream& out, std::ostream& err) {
    // The argument count must match exactly; anything else, including no arguments at all, gets
    // the usage text and exit code 2.
    const std::string command = a.empty() ? std::string() : a[0];
    if (command == "keygen" && a.size() == 2) {
        return keygen(a[1], out, err);
    }
    if (command == "describe" && a.size() == 5) {
        return describe(a, out, err);
    }
    if (command == "sign" && a.size() == 3) {
        return sign(a[1], a[2], out, err);
    }
    if (command == "verify" && a.size() == 3) {
        return verify(a[1], a[2], out, err);
    }
    err << kUsage;
    return 2;
}

}  // namespace calvora::tools
