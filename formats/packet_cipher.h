// The packet operations built from the cipher, the RSA wrap and Base64: session key texts,
// the wrapped session key of a request, the encrypted dataset block of a request, the
// decryption of a reply payload, and the UUID key texts of requests.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/data_frame.h"

namespace formats {

// Length of a session key text.
inline constexpr size_t kSessionKeyLength = 16;

// A new session key text: 16 characters of the Base64 alphabet, each from a byte of the
// system's secure random source (96 random bits; no blank, no NUL). Empty when the source
// gives nothing.
std::string NewSessionKeyText();

// The session key text (its bytes, without a NUL) RSA-encrypted (PKCS#1 v1.5) with the PEM
// public key and Base64-encoded; empty when the key cannot be read or the encryption fails.
std::string WrapSessionKey(std::string_view pem, std::string_view session_key);

// A dataset buffer image as the request carries it encrypted: its Base64 text SEED-encrypted
// under the session key text (a multiple of 16 bytes). nullopt on failure.
std::optional<std::vector<uint8_t>> EncryptDataSetBlock(std::string_view session_key,
                                                        std::span<const uint8_t> image);

// An encrypted reply payload back to its bytes: decrypted in place under the session key
// text, then Base64-decoded (zero padding, the pad count and NULs are skipped; decoding ends
// at the first "="). nullopt when the length is 0 or not a multiple of 16 or the key cannot
// be derived.
std::optional<std::vector<uint8_t>> DecryptPayload(std::string_view session_key,
                                                   std::span<uint8_t> payload);

// The frame decryptor of the built-in cipher: SEED decryption in place under the session key
// text (the reader Base64-decodes the result).
FrameDecryptor SeedFrameDecryptor(std::string session_key);

// A new GUID as key text: type 2 the 36-character "%.8X-%.4X-%.4X-%.2X%.2X-..." form, any
// other type its first three fields as "%.8X%.4X%.4X" (16 characters), leading zeros kept.
std::u16string MakeUuidKeyText(long key_type);

}  // namespace formats
