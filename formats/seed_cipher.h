// CSeedCipher: the packet cipher of encrypted requests and replies. SEED (128-bit key and
// block, 16 rounds) in ECB mode as libcrypto's legacy provider implements it; the key is
// derived from a key text and the mixing constant, buffers are zero-padded to whole blocks
// with the pad count in the last byte.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace formats {

using SeedKey = std::array<uint8_t, 16>;

// The setting that holds the 16-byte mixing constant of the key derivation as 32 hexadecimal
// digits; the application server must use the same value. The default is documented in the
// README.
inline constexpr std::string_view kMixingConstantSetting = "seed_mixing_constant";
inline constexpr std::string_view kDefaultMixingConstant = "5A3C96E10F72B4D829C5618EF3471BA0";

// The mixing constant from its setting; nullopt when the setting is not 32 hex digits.
std::optional<SeedKey> MixingConstant();

class CSeedCipher {
 public:
  // The key of a key text (its bytes up to the first NUL): a text of 1 to 16 characters is
  // repeated over the 16 bytes, a longer one (only its first 128 characters) or an empty one
  // is folded onto them by XOR; the result is XORed with the mixing constant. nullopt when
  // the mixing constant setting is unreadable.
  static std::optional<SeedKey> DeriveKey(std::string_view key_text);
  static SeedKey DeriveKey(std::string_view key_text, const SeedKey& mixing);

  // Encrypts or decrypts whole 16-byte blocks in place, each on its own (ECB). False when
  // the length is not a multiple of 16 or the cipher is unavailable.
  static bool EncryptBlocks(const SeedKey& key, std::span<uint8_t> blocks);
  static bool DecryptBlocks(const SeedKey& key, std::span<uint8_t> blocks);

  // The data padded to whole blocks and encrypted under the key text's key: pad =
  // 16 - length % 16 zero bytes with pad in the last one, none when the length is a multiple
  // of 16. nullopt when the key cannot be derived or the cipher fails.
  static std::optional<std::vector<uint8_t>> EncryptBuffer(std::string_view key_text,
                                                           std::span<const uint8_t> data);
  // Decrypts in place; the padding stays. False, with the data untouched, when the length is
  // 0 or not a multiple of 16, or the key cannot be derived.
  static bool DecryptBuffer(std::string_view key_text, std::span<uint8_t> data);
};

}  // namespace formats
