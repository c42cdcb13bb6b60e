/*
 * Wraps OpenSSL's EVP interface for the update's cryptography: Ed25519 verification and signing
 * with raw keys, key-pair generation, SHA-256 of a file or of bytes as lowercase hex, and hex
 * conversion of fixed-size byte arrays. Each OpenSSL object is held by a unique_ptr with its free
 * function, so every early return releases it. Failures come back as false, nullopt or an empty
 * string, never as exceptions thrown here.
 */
#include "update/update_crypto.h"

#include "platform/hex_digit.h"

#include <openssl/evp.h>

#include <fstream>
#include <memory>
#include <vector>

namespace calvora::services::update {
namespace {

using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

DigestContext newContext() {
    return DigestContext(EVP_MD_CTX_new(), EVP_MD_CTX_free);
}

// Accumulates a SHA-256 digest; m_ok turns false at the first failing OpenSSL call and stays
// false, so finish then gives nullopt instead of a digest of partial input.
class Sha256 {
public:
    Sha256() : m_context(newContext()) {
        m_ok = m_context && EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr) == 1;
    }
    void add(const void* bytes, std::size_t count) {
        m_ok = m_ok && EVP_DigestUpdate(m_context.get(), bytes, count) == 1;
    }
    std::optional<std::string> finish() {
        std::array<std::uint8_t, 32> digest{};
        unsigned length = 0;
        if (!m_ok || EVP_DigestFinal_ex(m_context.get(), digest.data(), &length) != 1 ||
            length != digest.size()) {
            return std::nullopt;
        }
        return toHex(digest);
    }

private:
    DigestContext m_context;
    bool m_ok = false;
};

}  // namespace

bool verifyEd25519(const Ed25519PublicKey& key, std::string_view message,
                   const Ed25519Signature& signature) {
    PKey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()),
              EVP_PKEY_free);
    DigestContext context = newContext();
    // Ed25519 takes no separate digest, so the digest argument is null and the whole message goes
    // to the one-shot EVP_DigestVerify.
    if (!pkey || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
        return false;
    }
    // Any result other than 1, an internal error as much as a mismatch, counts as not verified.
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

std::optional<Ed25519Signature> signEd25519(const Ed25519PrivateKey& key,
                                            std::string_view message) {
    PKey pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()),
              EVP_PKEY_free);
    DigestContext context = newContext();
    Ed25519Signature signature{};
    std::size_t length = signature.size();
    // A signature whose written length differs from the array size is refused rather than returned
    // short.
    if (!pkey || !context ||
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1 ||
        EVP_DigestSign(context.get(), signature.data(), &length,
                       reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1 ||
        length != signature.size()) {
        return std::nullopt;
    }
    return signature;
}

std::optional<Ed25519KeyPair> generateEd25519KeyPair() {
    PKey pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free);
    Ed25519KeyPair pair{};
    std::size_t publicLength = pair.publicKey.size();
    std::size_t privateLength = pair.privateKey.size();
    if (!pkey ||
        EVP_PKEY_get_raw_public_key(pkey.get(), pair.publicKey.data(), &publicLength) != 1 ||
        EVP_PKEY_get_raw_private_key(pkey.get(), pair.privateKey.data(), &privateLength) != 1 ||
        publicLength != pair.publicKey.size() || privateLength != pair.privateKey.size()) {
        return std::nullopt;
    }
    return pair;
}

std::optional<std::string> sha256OfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    Sha256 digest;
    std::vector<char> buffer(64 * 1024);
    // The loop runs once more for a last short read: read fails at end of file but gcount still
    // holds the bytes it got, so a 100 KiB file goes in as 64 KiB and then 36 KiB.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        digest.add(buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    // bad() marks a read error; reaching end of file sets only eof and fail, which are expected
    // here.
    if (in.bad()) {
        return std::nullopt;
    }
    return digest.finish();
}

std::string sha256OfBytes(std::string_view bytes) {
    Sha256 digest;
    digest.add(bytes.data(), bytes.size());
    // A digest failure gives an empty string, which can equal no 64-digit hash.
    return digest.finish().value_or(std::string());
}

std::string toHex(const std::uint8_t* bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        // High nibble first, so the byte 0x3C becomes "3c".
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return out;
}

template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> fromHex(std::string_view text) {
    // Blanks and line ends around the text are dropped, so a hash read with a trailing newline
    // still parses; empty or all-blank text gives nullopt.
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    text = text.substr(first, last - first + 1);
    // For N of 32 that means exactly 64 digits; any other length, or a character that is not a hex
    // digit, gives nullopt.
    if (text.size() != 2 * N) {
        return std::nullopt;
    }
    std::array<std::uint8_t, N> bytes{};
    for (std::size_t i = 0; i < N; ++i) {
        const int high = platform::hexDigitValue(text[2 * i]);
        const int low = platform::hexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return bytes;
}

// fromHex is defined in this file, so these two sizes are the only ones other files can use.
template std::optional<std::array<std::uint8_t, 32>> fromHex<32>(std::string_view);
template std::optional<std::array<std::uint8_t, 64>> fromHex<64>(std::string_view);

}  // namespace calvora::services::update
