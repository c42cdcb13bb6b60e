#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace calvora::services::update {

using Ed25519PublicKey = std::array<std::uint8_t, 32>;
// The 32-byte seed from which the private key is derived (RFC 8032).
using Ed25519PrivateKey = std::array<std::uint8_t, 32>;
using Ed25519Signature = std::array<std::uint8_t, 64>;

struct Ed25519KeyPair {
    Ed25519PublicKey publicKey;
    Ed25519PrivateKey privateKey;
};

// Whether signature is key's signature over exactly these bytes.
bool verifyEd25519(const Ed25519PublicKey& key, std::string_view message,
                   const Ed25519Signature& signature);
std::optional<Ed25519Signature> signEd25519(const Ed25519PrivateKey& key, std::string_view message);
std::optional<Ed25519KeyPair> generateEd25519KeyPair();

// SHA-256 of a file's content as 64 lower-case hexadecimal digits; nothing when unreadable.
std::optional<std::string> sha256OfFile(const std::string& path);
std::string sha256OfBytes(std::string_view bytes);

// Hexadecimal text, lower case; decoding ignores surrounding blanks and line breaks and
// accepts either case.
std::string toHex(const std::uint8_t* bytes, std::size_t count);
template <std::size_t N>
std::string toHex(const std::array<std::uint8_t, N>& bytes) {
    return toHex(bytes.data(), N);
}
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> fromHex(std::string_view text);

}  // namespace calvora::services::update
