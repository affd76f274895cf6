// SEED through libcrypto: the cipher lives in the legacy provider, which is loaded once into
// a library context of its own so that the process's default context stays as it was.
#include "formats/seed_cipher.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <climits>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/sys/settings.h"
#include "support/ascii.h"
#include "support/owners.h"

namespace formats {
namespace {

// Key texts are read up to this many characters when they are folded.
constexpr size_t kFoldLimit = 128;
constexpr size_t kBlock = 16;

// The legacy provider's SEED-ECB, fetched once; null when the provider is missing.
const EVP_CIPHER* SeedEcb() {
  static const EVP_CIPHER* cipher = [] {
    OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
    if (!context || !OSSL_PROVIDER_load(context, "legacy"))
      return static_cast<EVP_CIPHER*>(nullptr);
    return EVP_CIPHER_fetch(context, "SEED-ECB", nullptr);
  }();
  return cipher;
}

bool Run(const SeedKey& key, std::span<uint8_t> blocks, bool encrypt) {
  if (blocks.size() % kBlock != 0) return false;
  const EVP_CIPHER* cipher = SeedEcb();
  if (!cipher) return false;
  support::UniqueWith<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free> ctx(EVP_CIPHER_CTX_new());
  if (!ctx ||
      EVP_CipherInit_ex2(ctx.get(), cipher, key.data(), nullptr, encrypt ? 1 : 0, nullptr) != 1) {
    return false;
  }
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  // EVP takes int lengths: large buffers go through in steps of whole blocks.
  constexpr size_t kStep = size_t{1} << 30;
  for (size_t at = 0; at < blocks.size(); at += kStep) {
    const size_t n = std::min(kStep, blocks.size() - at);
    int out = 0;
    if (EVP_CipherUpdate(ctx.get(), blocks.data() + at, &out, blocks.data() + at,
                         static_cast<int>(n)) != 1 ||
        static_cast<size_t>(out) != n) {
      return false;
    }
  }
  return true;
}

std::string_view UpToNul(std::string_view text) {
  const size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

}  // namespace

std::optional<SeedKey> MixingConstant() {
  const std::string text = plat::settings::Get(kMixingConstantSetting, kDefaultMixingConstant);
  if (text.size() != 32) return std::nullopt;
  SeedKey key{};
  for (size_t i = 0; i < 16; ++i) {
    const int high = support::HexValue(text[2 * i]);
    const int low = support::HexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    key[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return key;
}

SeedKey CSeedCipher::DeriveKey(std::string_view key_text, const SeedKey& mixing) {
  const std::string_view text = UpToNul(key_text);
  SeedKey block{};
  if (!text.empty() && text.size() <= kBlock) {
    for (size_t i = 0; i < kBlock; ++i) block[i] = static_cast<uint8_t>(text[i % text.size()]);
  } else {
    const size_t n = std::min(text.size(), kFoldLimit);
    for (size_t j = 0; j < n; ++j) block[j % kBlock] ^= static_cast<uint8_t>(text[j]);
  }
  for (size_t i = 0; i < kBlock; ++i) block[i] ^= mixing[i];
  return block;
}

std::optional<SeedKey> CSeedCipher::DeriveKey(std::string_view key_text) {
  std::optional<SeedKey> mixing = MixingConstant();
  if (!mixing) return std::nullopt;
  return DeriveKey(key_text, *mixing);
}

bool CSeedCipher::EncryptBlocks(const SeedKey& key, std::span<uint8_t> blocks) {
  return Run(key, blocks, true);
}

bool CSeedCipher::DecryptBlocks(const SeedKey& key, std::span<uint8_t> blocks) {
  return Run(key, blocks, false);
}

std::optional<std::vector<uint8_t>> CSeedCipher::EncryptBuffer(std::string_view key_text,
                                                               std::span<const uint8_t> data) {
  std::optional<SeedKey> key = DeriveKey(key_text);
  if (!key) return std::nullopt;
  const size_t pad = data.size() % kBlock == 0 ? 0 : kBlock - data.size() % kBlock;
  std::vector<uint8_t> out(data.size() + pad, 0);
  if (!data.empty()) std::memcpy(out.data(), data.data(), data.size());
  if (pad > 0) out.back() = static_cast<uint8_t>(pad);
  if (!EncryptBlocks(*key, out)) return std::nullopt;
  return out;
}

bool CSeedCipher::DecryptBuffer(std::string_view key_text, std::span<uint8_t> data) {
  if (data.empty() || data.size() % kBlock != 0) return false;
  std::optional<SeedKey> key = DeriveKey(key_text);
  if (!key) return false;
  return DecryptBlocks(*key, data);
}

}  // namespace formats
