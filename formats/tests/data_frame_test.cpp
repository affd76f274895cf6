// Data frames: the header bytes a writer produces, counting with and without separators, every
// error of the reader from a damaged buffer, payload encodings, the profiles' differences,
// and frames exchanged with an independent writer and reader in Python.
#include "formats/data_frame.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "formats/packet_cipher.h"
#include "platform/sys/settings.h"
#include "testing/command.h"
#include "testing/temp_dir.h"

namespace {

using testkit::HexText;
using testkit::ReadFile;
using testkit::RunCommand;

using formats::DecodedFrame;
using formats::FrameHeader;
using formats::FrameReaderProfile;
using formats::FrameSeparator;

using Bytes = std::vector<uint8_t>;

Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }
std::string S(std::span<const uint8_t> b) { return std::string(b.begin(), b.end()); }

// A header assembled field by field, independently of the writer.
std::string Header(std::string_view type, std::string_view name, char position, char compression,
                   std::string_view unpacked, char encryption, std::string_view length) {
  std::string h(128, ' ');
  h[0] = '\xFE';
  h.replace(1, 15, "VEeLTtRAaQUuARn");
  h.replace(16, 18, "02:002.005.000.001");
  h.replace(34, 2, type);
  h.replace(36, 40, std::string(40, '\0'));
  h.replace(36, name.size(), name);
  h[76] = position;
  h[77] = 'F';
  h[78] = compression;
  h.replace(79, unpacked.size(), unpacked);
  h[89] = encryption;
  h.replace(118, 10, length);
  return h;
}

std::string Deflate(std::string_view data) {
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(data.data()), data.size(), 9);
  out.resize(size);
  return out;
}

std::string Stored(std::string_view type, std::string_view name, std::string_view payload,
                   char position = 'C') {
  char length[11];
  std::snprintf(length, sizeof length, "%10zu", payload.size());
  return Header(type, name, position, ' ', "          ", ' ', length) + std::string(payload);
}

std::string Packed(std::string_view type, std::string_view plain, size_t unpacked,
                   char encryption = ' ') {
  const std::string z = Deflate(plain);
  char length[11], size[11];
  std::snprintf(length, sizeof length, "%10zu", z.size());
  std::snprintf(size, sizeof size, "%10zu", unpacked);
  return Header(type, "ds1", 'C', 'L', size, encryption, length) + z;
}

int64_t Parse(const std::string& bytes, DecodedFrame* frame,
              const FrameReaderProfile& profile = FrameReaderProfile::Transaction(),
              const formats::FrameDecryptor& decryptor = {}) {
  return formats::ParseFrame(B(bytes), profile, decryptor, frame);
}

TEST(DataFrame, WriterProducesTheHeaderBytes) {
  FrameHeader h;
  h.type = 99;
  h.name = "QN_DATA";
  h.compression = 'L';
  h.unpacked_length = 4321;
  h.encryption = 'E';
  Bytes out;
  formats::AppendFrame(&out, h, B("abc"));
  EXPECT_EQ(S(out), Header("99", "QN_DATA", 'F', 'L', "      4321", 'E', "         3") + "abc");

  FrameHeader stored;
  stored.type = 1;
  stored.name = "ds1";
  out.clear();
  formats::AppendFrame(&out, stored, {});
  EXPECT_EQ(S(out), Header("01", "ds1", 'F', ' ', "", ' ', "         0"));
}

TEST(DataFrame, CountingWithAndWithoutSeparators) {
  const std::string a = Stored("01", "a", "xyz");
  const std::string b = Stored("01", "b", "");
  struct Case {
    std::string bytes;
    int transaction, dataset;
  };
  const Case kCases[] = {
      {"", 0, 0},
      {a + '\0' + b, 2, 2},
      {"\r\n" + a + '\0' + b + '\0', 2, 2},
      // Back to back: the transaction's counter steps over the second frame's start byte.
      {a + b, 1, 2},
      {a + '\0' + b.substr(0, 100), 1, 1},           // the second header is incomplete
      {a + '\0' + a.substr(0, a.size() - 1), 1, 1},  // the second payload is incomplete
      {a + '\0' + "\xFE" + "VEeLTtRAaQUuARX" + std::string(120, ' '), -1, -1},
      {std::string("\xFE") + "VEeLT", 0, 0},  // too short to judge the marker
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes.substr(0, 40)));
    EXPECT_EQ(formats::CountFrames(B(c.bytes), FrameSeparator::kOneByte), c.transaction);
    EXPECT_EQ(formats::CountFrames(B(c.bytes), FrameSeparator::kNone), c.dataset);
  }
  EXPECT_TRUE(formats::HasFrameMarker(B("\n" + a)));
  EXPECT_FALSE(formats::HasFrameMarker(B(a.substr(0, 16))));
  EXPECT_FALSE(formats::HasFrameMarker(B("no frame")));
}

TEST(DataFrame, EveryReaderErrorFromADamagedBuffer) {
  const std::string good = Stored("01", "ds1", "payload");
  std::string bad_marker = good;
  bad_marker[5] = 'x';
  std::string negative = good;
  negative.replace(118, 10, "        -5");
  const std::string start_marker = good.substr(0, 16);
  struct Case {
    const char* what;
    std::string bytes;
    int64_t result;
  };
  const Case kCases[] = {
      {"empty", "", formats::kFrameNotAReply},
      {"no start byte", "plain text reply", formats::kFrameNoType},
      {"short after start", good.substr(0, 10), formats::kFrameShortAfterStart},
      {"bad marker", bad_marker, formats::kFrameBadMarker},
      {"ends after marker", start_marker + "0", formats::kFrameEndsAfterMarker},
      {"no type", good.substr(0, 30), formats::kFrameNoType},
      {"no length", good.substr(0, 120), formats::kFrameNoLength},
      {"negative length", negative, formats::kFrameNoLength},
      {"short payload", good.substr(0, good.size() - 1), formats::kFrameShortPayload},
      {"not zlib", Header("01", "d", 'C', 'L', "        10", ' ', "         4") + "abcd",
       formats::kFrameInflateFailed},
      {"inflates to more", Packed("01", "0123456789", 5), formats::kFrameInflateFailed},
      {"absurd unpacked length", Packed("01", "x", 999999999), formats::kFrameInflateFailed},
      {"negative unpacked length", Header("01", "d", 'C', 'L', "        -1", ' ', "         0"),
       formats::kFrameInflateFailed},
      {"good", good, static_cast<int64_t>(good.size())},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    DecodedFrame frame;
    EXPECT_EQ(Parse(c.bytes, &frame), c.result);
  }
  // An encrypted frame without a way to decrypt it, and one whose cipher refuses.
  DecodedFrame frame;
  EXPECT_EQ(Parse(Packed("01", std::string(32, 'A'), 32, 'E'), &frame),
            formats::kFrameDecryptFailed);
  EXPECT_EQ(
      Parse(Packed("01", std::string(20, 'A'), 20, 'E'), &frame, FrameReaderProfile::Transaction(),
            [](Bytes& b) { return formats::DecryptPayload("k", b).has_value(); }),
      formats::kFrameDecryptFailed);
}

TEST(DataFrame, PayloadsAsTheHandlersReceiveThem) {
  DecodedFrame frame;
  // Bytes before the first frame are skipped; a name of NULs after ds1 matches DS1.
  const std::string stored = Stored("01", "ds1", "image");
  ASSERT_EQ(Parse(std::string("\0\r\n", 3) + stored, &frame),
            static_cast<int64_t>(stored.size() + 3));
  EXPECT_EQ(S(frame.Data()), "image");
  EXPECT_EQ(frame.start, 3u);
  EXPECT_TRUE(formats::FrameNameEquals(frame.header.name, "DS1"));
  ASSERT_GT(Parse(Stored("01", "ds1   ", "image"), &frame), 0);
  EXPECT_FALSE(formats::FrameNameEquals(frame.header.name, "DS1"));

  // Text types carry one NUL after their data, stored or inflated.
  ASSERT_GT(Parse(Stored("99", "QN_DATA", "a,b\n"), &frame), 0);
  EXPECT_EQ(frame.length, 4u);
  EXPECT_EQ(S(frame.bytes), std::string("a,b\n\0", 5));
  ASSERT_GT(Parse(Packed("99", "line\n", 5), &frame), 0);
  EXPECT_EQ(S(frame.bytes), std::string("line\n\0", 6));

  // 'E' without 'L' is stored bytes.
  std::string flagged = Stored("01", "ds1", "plain");
  flagged[89] = 'E';
  ASSERT_GT(Parse(flagged, &frame), 0);
  EXPECT_EQ(S(frame.Data()), "plain");

  // An empty payload; the frame ends right after its header.
  const std::string empty = Stored("02", "t", "", 'F');
  EXPECT_EQ(Parse(empty + "next", &frame), 128);
  EXPECT_EQ(frame.length, 0u);
  EXPECT_TRUE(frame.header.Final());

  // An unpacked length above what inflates: the length stays, the tail is zeros.
  ASSERT_GT(Parse(Packed("01", "abc", 8), &frame), 0);
  EXPECT_EQ(S(frame.Data()), std::string("abc\0\0\0\0\0", 8));
}

TEST(DataFrame, EncryptedPayloadThroughTheSessionKey) {
  const std::string key = formats::NewSessionKeyText();
  std::string plain(300, '\0');
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(i);
  auto block = formats::EncryptDataSetBlock(key, B(plain));
  ASSERT_TRUE(block);
  const std::string sealed = Packed("01", S(*block), block->size(), 'E');
  const formats::FrameDecryptor decrypt_only = formats::SeedFrameDecryptor(key);
  DecodedFrame frame;
  ASSERT_GT(Parse(sealed, &frame, FrameReaderProfile::Transaction(), decrypt_only), 0);
  EXPECT_EQ(S(frame.Data()), plain);

  // The dataset decides by its own setting, not by the flag; without a decryptor (its
  // encryption off) the same frame is handed on as the inflated cipher bytes.
  std::string unflagged = sealed;
  unflagged[89] = ' ';
  ASSERT_GT(Parse(unflagged, &frame, FrameReaderProfile::DataSet(), decrypt_only), 0);
  EXPECT_EQ(S(frame.Data()), plain);
  ASSERT_GT(Parse(sealed, &frame, FrameReaderProfile::DataSet(), {}), 0);
  EXPECT_EQ(frame.length, block->size());
  // A length the cipher refuses is left as it is by the dataset and Base64-decoded.
  ASSERT_GT(Parse(Packed("01", "QUJD", 4), &frame, FrameReaderProfile::DataSet(), decrypt_only), 0);
  EXPECT_EQ(S(frame.Data()), "ABC");
}

TEST(DataFrame, ProfilesDifferWhereTheControlsDiffer) {
  DecodedFrame frame;
  // The dataset consumes a final empty frame without decoding it; so does nobody else.
  const std::string final_empty = Stored("07", "x", "", 'F');
  EXPECT_EQ(Parse(final_empty, &frame, FrameReaderProfile::DataSet()), 128);
  EXPECT_TRUE(frame.skipped);
  EXPECT_EQ(Parse(final_empty, &frame), 128);
  EXPECT_FALSE(frame.skipped);
  // The image set takes types 0, 1 and 99 only and never decrypts.
  EXPECT_EQ(Parse(Stored("02", "t", "x"), &frame, FrameReaderProfile::ImageSet()),
            formats::kFrameTypeRefused);
  const std::string sealed = Packed("01", "QUJD", 4, 'E');
  ASSERT_GT(Parse(sealed, &frame, FrameReaderProfile::ImageSet()), 0);
  EXPECT_EQ(S(frame.Data()), "QUJD");
}

// One line per frame, as the Python reader prints it.
std::string Describe(const std::string& reply) {
  std::string lines;
  size_t at = 0;
  while (at < reply.size() &&
         formats::CountFrames(B(reply.substr(at)), FrameSeparator::kOneByte) > 0) {
    DecodedFrame frame;
    const int64_t end = Parse(reply.substr(at), &frame);
    if (end <= 0) return lines + "error " + std::to_string(end);
    const FrameHeader& h = frame.header;
    lines += std::to_string(h.type) + "|" + h.name + "|" + h.position + "|" + h.kind + "|" +
             (h.Compressed() ? "L" : "-") + "|" + HexText(frame.Data()) + "\n";
    at += static_cast<size_t>(end);
  }
  return lines;
}

const std::string kTool = std::string(PLEXO_TEST_DATA) + "/frame_tool.py";

TEST(DataFrame, FramesOfAnIndependentWriterAreRead) {
  testkit::TempDir dir;
  ASSERT_EQ(std::system(("python3 " + kTool + " write " + (dir / "reply.bin")).c_str()), 0);
  const std::string reply = ReadFile(dir / "reply.bin");
  EXPECT_EQ(formats::CountFrames(B(reply), FrameSeparator::kOneByte), 4);
  EXPECT_EQ(formats::CountFrames(B(reply), FrameSeparator::kNone), 4);
  const std::string ours = Describe(reply);
  EXPECT_EQ(ours, RunCommand("python3 " + kTool + " read " + (dir / "reply.bin")));
  EXPECT_NE(ours.find("99|QN_DATA|F|F|L|"), std::string::npos);
}

TEST(DataFrame, FramesWrittenHereAreReadIndependently) {
  testkit::TempDir dir;
  Bytes reply;
  FrameHeader image;
  image.type = 1;
  image.name = "out_ds";
  image.position = 'S';
  formats::AppendFrame(&reply, image, B("\xFF\x01\x02 image bytes"));
  reply.push_back(0);
  FrameHeader table;
  table.type = 99;
  table.name = "QN_DATA";
  table.compression = 'L';
  const std::string text =
      "Type:STRING(10),Code:STRING(5),Msg:STRING(256)\r\nResult,\"0\",SUCC\r\n";
  table.unpacked_length = static_cast<int64_t>(text.size());
  formats::AppendFrame(&reply, table, B(Deflate(text)));
  std::ofstream(dir / "ours.bin", std::ios::binary) << S(reply);
  EXPECT_EQ(RunCommand("python3 " + kTool + " read " + (dir / "ours.bin")), Describe(S(reply)));
}

}  // namespace
