// The packet cipher: SEED against the published vectors and the openssl command, the key
// derivation and padding, the RSA wrap read back by openssl, Base64 as the cipher reads it,
// and the session and UUID key texts.
#include "formats/packet_cipher.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "formats/base64.h"
#include "formats/rsa_wrap.h"
#include "formats/seed_cipher.h"
#include "platform/sys/settings.h"
#include "testing/command.h"
#include "testing/temp_dir.h"

namespace {

using testkit::HexText;
using testkit::ReadFile;
using testkit::RunCommand;

using formats::CSeedCipher;
using formats::SeedKey;

std::vector<uint8_t> Hex(std::string_view text) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

SeedKey Key(std::string_view hex) {
  SeedKey key{};
  std::vector<uint8_t> bytes = Hex(hex);
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

TEST(SeedCipher, PublishedVectorsBothWays) {
  struct Case {
    std::string_view key, plain, cipher;
  };
  constexpr Case kCases[] = {
      {"00000000000000000000000000000000", "000102030405060708090a0b0c0d0e0f",
       "5ebac6e0054e166819aff1cc6d346cdb"},
      {"000102030405060708090a0b0c0d0e0f", "00000000000000000000000000000000",
       "c11f22f20140505084483597e4370f43"},
      {"4706480851e61be85d74bfb3fd956185", "83a2f8a288641fb9a4e9a5cc2f131c7d",
       "ee54d13ebcae706d226bc3142cd40d4a"},
      {"28dbc3bc49ffd87dcfa509b11d422be7", "b41e6be2eba84a148e2eed84593c5ec7",
       "9b9b7bfcd1813cb95d0b3618f40f5122"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    std::vector<uint8_t> block = Hex(c.plain);
    ASSERT_TRUE(CSeedCipher::EncryptBlocks(Key(c.key), block));
    EXPECT_EQ(HexText(block), c.cipher);
    ASSERT_TRUE(CSeedCipher::DecryptBlocks(Key(c.key), block));
    EXPECT_EQ(HexText(block), c.plain);
  }
  std::vector<uint8_t> odd(15, 0);
  EXPECT_FALSE(CSeedCipher::EncryptBlocks(SeedKey{}, odd));
}

TEST(SeedCipher, EncryptBufferMatchesTheOpensslCommand) {
  testkit::TempDir dir;
  std::string data(1000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 37 + 11) & 0xFF);
  const std::string key_text = "A1b2 C3d4E5f6G7h";
  auto out = CSeedCipher::EncryptBuffer(
      key_text, {reinterpret_cast<const uint8_t*>(data.data()), data.size()});
  ASSERT_TRUE(out);
  ASSERT_EQ(out->size(), 1008u);

  // The padded plain text as the cipher sees it: 8 zero bytes, the last one the count 8.
  std::string padded = data + std::string(7, '\0') + "\x08";
  std::ofstream(dir / "plain.bin", std::ios::binary) << padded;
  const SeedKey key = *CSeedCipher::DeriveKey(key_text);
  const std::string command =
      "openssl enc -seed-ecb -provider legacy -provider default -nopad -K " + HexText(key) +
      " -in " + (dir / "plain.bin") + " -out " + (dir / "cipher.bin") + " 2>&1";
  ASSERT_EQ(RunCommand(command), "");
  const std::string expected = ReadFile(dir / "cipher.bin");
  EXPECT_EQ(std::string(out->begin(), out->end()), expected);
}

TEST(SeedCipher, KeyDerivationByTextLength) {
  plat::settings::ScopedSetting mixing(formats::kMixingConstantSetting,
                                       "000102030405060708090a0b0c0d0e0f");
  auto expect = [](std::string_view text, std::string_view block_hex) {
    SCOPED_TRACE(std::string(text).substr(0, 20));
    SeedKey block = Key(block_hex);
    for (size_t i = 0; i < 16; ++i) block[i] ^= static_cast<uint8_t>(i);
    EXPECT_EQ(CSeedCipher::DeriveKey(text), block);
  };
  expect("0123456789ABCDEF", "30313233343536373839414243444546");   // text XOR constant
  expect("x", "78787878787878787878787878787878");                  // repeated
  expect("", "00000000000000000000000000000000");                   // the constant itself
  expect("0123456789ABCDEFZ", "6a313233343536373839414243444546");  // 17th folds onto byte 0
  // 200 characters: only the first 128 (eight rounds of the same 16) fold; eight XORs cancel.
  std::string long_text;
  for (int i = 0; i < 8; ++i) long_text += "0123456789ABCDEF";
  expect(long_text + std::string(72, 'Q'), "00000000000000000000000000000000");
  expect(std::string("ab\0cd", 5), "61626162616261626162616261626162");  // read up to the NUL

  plat::settings::ScopedSetting broken(formats::kMixingConstantSetting, "not hex");
  EXPECT_FALSE(CSeedCipher::DeriveKey("abc"));
  EXPECT_FALSE(CSeedCipher::EncryptBuffer("abc", {}));
}

TEST(SeedCipher, PaddingAndRefusals) {
  struct Case {
    size_t length, padded;
  };
  constexpr Case kCases[] = {{16, 16}, {17, 32}, {1, 16}, {0, 0}, {32, 32}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.length);
    std::vector<uint8_t> data(c.length, 0xAB);
    auto out = CSeedCipher::EncryptBuffer("key", data);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->size(), c.padded);
    if (c.padded == 0) continue;
    ASSERT_TRUE(CSeedCipher::DecryptBuffer("key", *out));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out->begin()));
    const size_t pad = c.padded - c.length;
    if (pad > 0) {
      EXPECT_EQ(out->back(), pad);
      for (size_t i = c.length; i + 1 < c.padded; ++i) EXPECT_EQ((*out)[i], 0) << i;
    }
  }
  for (size_t length : {0u, 15u, 20u}) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> data(length, 0x5C);
    EXPECT_FALSE(CSeedCipher::DecryptBuffer("key", data));
    EXPECT_EQ(data, std::vector<uint8_t>(length, 0x5C));
  }
}

TEST(PacketCipher, DataSetBlockRoundTripAndKeysDiffer) {
  std::vector<uint8_t> image(1234);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7);
  const std::string first = formats::NewSessionKeyText();
  const std::string second = formats::NewSessionKeyText();
  ASSERT_EQ(first.size(), 16u);
  EXPECT_NE(first, second);
  for (char c : first + second)
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/');

  auto block = formats::EncryptDataSetBlock(first, image);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->size() % 16, 0u);
  std::vector<uint8_t> copy = *block;
  auto back = formats::DecryptPayload(first, *block);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, image);
  auto wrong = formats::DecryptPayload(second, copy);  // decrypts, but to something else
  ASSERT_TRUE(wrong);
  EXPECT_NE(*wrong, image);
  std::vector<uint8_t> short_payload(20, 'A');
  EXPECT_FALSE(formats::DecryptPayload(first, short_payload));
}

TEST(PacketCipher, Base64AsTheCipherReadsIt) {
  struct Case {
    std::string text, bytes;
  };
  const Case kCases[] = {
      {"QUJDREVG", "ABCDEF"},
      {"QUJD\r\nREVG\n", "ABCDEF"},              // line breaks change nothing
      {std::string("QUJDREVG\0", 9), "ABCDEF"},  // a trailing NUL changes nothing
      {std::string("QUJD\0REVG", 9), "ABCDEF"},  // nor one inside
      {std::string("QUI=\0\0\x0f", 7), "AB"},    // padding after the text is skipped
      {"QUI=QUJD", "AB"},                        // decoding stops at the first "="
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    CBase64 codec;
    int length = static_cast<int>(c.text.size());
    auto bytes = codec.Decode(c.text.data(), &length, CBase64::Nul::kSkipped);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.get()), length), c.bytes);
  }
  CBase64 codec;
  const BYTE three[] = {0xFF, 0x80, 0xFE};
  EXPECT_STREQ(codec.Encode(three, 1).get(), "/w==");
  EXPECT_STREQ(codec.Encode(three, 2).get(), "/4A=");
  EXPECT_STREQ(codec.Encode(three, 3).get(), "/4D+");
}

class RsaWrap : public ::testing::TestWithParam<const char*> {};

TEST_P(RsaWrap, WrappedKeyUnwrapsWithTheOpensslTool) {
  testkit::TempDir dir;
  const std::string key = dir / "key.pem";
  const std::string pub = dir / "pub.pem";
  ASSERT_EQ(std::system(("openssl genrsa -out " + key + " 2048 2>/dev/null").c_str()), 0);
  ASSERT_EQ(
      std::system(
          ("openssl rsa -in " + key + " " + GetParam() + " -out " + pub + " 2>/dev/null").c_str()),
      0);
  const std::string pem = ReadFile(pub);
  const std::string session = formats::NewSessionKeyText();
  const std::string wrapped = formats::WrapSessionKey(pem, session);
  ASSERT_EQ(wrapped.size(), 344u);  // 256 bytes in Base64

  std::ofstream(dir / "wrapped.b64") << wrapped << "\n";
  const std::string command = "openssl base64 -d -A -in " + (dir / "wrapped.b64") + " -out " +
                              (dir / "wrapped.bin") + " && openssl pkeyutl -decrypt -inkey " + key +
                              " -pkeyopt rsa_padding_mode:pkcs1 -in " + (dir / "wrapped.bin") +
                              " -out " + (dir / "plain.bin") + " 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadFile(dir / "plain.bin"), session);
}

INSTANTIATE_TEST_SUITE_P(PemForms, RsaWrap, ::testing::Values("-pubout", "-RSAPublicKey_out"));

TEST(PacketCipher, UnusableKeysWrapNothing) {
  formats::CRsaEncryptor rsa;
  EXPECT_EQ(rsa.LoadPublicKey(""), 0);
  EXPECT_EQ(rsa.LoadPublicKey("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n"), 0);
  EXPECT_FALSE(rsa.HasKey());
  std::vector<uint8_t> out;
  EXPECT_EQ(rsa.Encrypt({}, &out), 0);
  EXPECT_EQ(formats::WrapSessionKey("not a key", "0123456789ABCDEF"), "");
}

TEST(PacketCipher, UuidKeyTexts) {
  const std::u16string dashed = formats::MakeUuidKeyText(2);
  ASSERT_EQ(dashed.size(), 36u);
  for (size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(dashed[i], u'-');
  for (long type : {0L, 1L, 3L}) {
    const std::u16string short_text = formats::MakeUuidKeyText(type);
    ASSERT_EQ(short_text.size(), 16u);
    for (char16_t c : short_text) EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'));
  }
}

}  // namespace
