// Packet operations: each works over whole buffers in memory and frees what it made on every
// path (the buffers are owned by values).
#include "formats/packet_cipher.h"

#include <sys/random.h>

#include <cstdio>
#include <memory>

#include "formats/base64.h"
#include "formats/rsa_wrap.h"
#include "formats/seed_cipher.h"
#include "platform/com/class_registry.h"

namespace formats {
namespace {

constexpr char kKeyAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string NewSessionKeyText() {
  uint8_t bytes[kSessionKeyLength];
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n <= 0) return {};
    got += static_cast<size_t>(n);
  }
  std::string text(kSessionKeyLength, '\0');
  for (size_t i = 0; i < kSessionKeyLength; ++i) text[i] = kKeyAlphabet[bytes[i] & 63];
  return text;
}

std::string WrapSessionKey(std::string_view pem, std::string_view session_key) {
  CRsaEncryptor rsa;
  if (!rsa.LoadPublicKey(pem)) return {};
  std::vector<uint8_t> wrapped;
  if (!rsa.Encrypt({reinterpret_cast<const uint8_t*>(session_key.data()), session_key.size()},
                   &wrapped)) {
    return {};
  }
  CBase64 base64;
  std::unique_ptr<char[]> text = base64.Encode(wrapped.data(), static_cast<int>(wrapped.size()));
  return text ? std::string(text.get()) : std::string();
}

std::optional<std::vector<uint8_t>> EncryptDataSetBlock(std::string_view session_key,
                                                        std::span<const uint8_t> image) {
  if (image.size() > static_cast<size_t>(INT32_MAX) / 4 * 3 - 16) return std::nullopt;
  CBase64 base64;
  std::unique_ptr<char[]> text = base64.Encode(image.data(), static_cast<int>(image.size()));
  if (!text) return std::nullopt;
  const size_t length = (image.size() + 2) / 3 * 4;
  return CSeedCipher::EncryptBuffer(session_key,
                                    {reinterpret_cast<const uint8_t*>(text.get()), length});
}

std::optional<std::vector<uint8_t>> DecryptPayload(std::string_view session_key,
                                                   std::span<uint8_t> payload) {
  if (payload.size() > static_cast<size_t>(INT32_MAX)) return std::nullopt;
  if (!CSeedCipher::DecryptBuffer(session_key, payload)) return std::nullopt;
  CBase64 base64;
  int length = static_cast<int>(payload.size());
  std::unique_ptr<BYTE[]> bytes =
      base64.Decode(reinterpret_cast<const char*>(payload.data()), &length, CBase64::Nul::kSkipped);
  if (!bytes) return std::nullopt;
  return std::vector<uint8_t>(bytes.get(), bytes.get() + length);
}

FrameDecryptor SeedFrameDecryptor(std::string session_key) {
  return [key = std::move(session_key)](std::vector<uint8_t>& bytes) {
    return CSeedCipher::DecryptBuffer(key, bytes);
  };
}

std::u16string MakeUuidKeyText(long key_type) {
  GUID g{};
  CoCreateGuid(&g);
  char text[40];
  if (key_type == 2) {
    std::snprintf(text, sizeof text, "%.8X-%.4X-%.4X-%.2X%.2X-%.2X%.2X%.2X%.2X%.2X%.2X",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                  g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  } else {
    std::snprintf(text, sizeof text, "%.8X%.4X%.4X", static_cast<unsigned>(g.Data1), g.Data2,
                  g.Data3);
  }
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

}  // namespace formats
