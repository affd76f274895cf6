// The application-server double, read by an independent client: Python's http.client and
// the reply reader of this folder (zlib for compressed frames).
#include "testing/app_server_double.h"

#include <openssl/sha.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace testkit {
namespace {

bool HavePython() { return std::system("python3 -c 'import zlib' >/dev/null 2>&1") == 0; }

Outcome Read(const std::string& url) {
  TempDir dir;
  return RunProgram("python3 " PLEXO_SOURCE_DIR "/testing/app_reply_reader.py", "'" + url + "'",
                    dir);
}

std::string Sha256(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  std::string hex;
  char two[3];
  for (unsigned char c : digest) {
    std::snprintf(two, sizeof two, "%02x", c);
    hex += two;
  }
  return hex;
}

TEST(AppServerDouble, FramesChunkedInPiecesReadBack) {
  if (!HavePython()) GTEST_SKIP() << "python3 is not installed";
  AppServerDouble server;
  const std::string image(300, 'i');
  const std::string text = "A:int,B:str(4)\n1,x\n";
  AppServerDouble::Reply reply;
  reply.body = FrameBytes(1, image, true, 'S', "ds") + FrameBytes(2, text) +
               FrameBytes(99, "", false, 'F');
  reply.chunked = true;
  reply.piece_size = 7;
  reply.headers = {{"x-Encoding", "UTF-8"}, {"x-BOM", "FFFE"}};
  server.Script("/q.do", reply);
  Outcome o = Read(server.Url("/q.do?a=1&b=2"));
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_EQ(o.out, "status 200 x-BOM=FFFE x-Encoding=UTF-8\n"
                   "frame 01 S L 300 " +
                       std::to_string(reply.body.find('\xFE', 1) - 128) + " " + Sha256(image) +
                       "\n"
                       "frame 02 F - 19 19 " +
                       Sha256(text) + "\nframe 99 F - 0 0 " + Sha256("") + "\n");
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/q.do");
  EXPECT_EQ(requests[0].query, "a=1&b=2");
  EXPECT_EQ(requests[0].Header("HOST"), "127.0.0.1:" + std::to_string(server.Port()));
}

TEST(AppServerDouble, EnvelopeBlocksAndTextReadBack) {
  if (!HavePython()) GTEST_SKIP() << "python3 is not installed";
  AppServerDouble server;
  AppServerDouble::Reply blocks;
  blocks.body = EnvelopeBlock(0, "SYS:OK:Saved 3 rows", 'S', "body") +
                EnvelopeBlock(-1, "bad", 'X', "");
  server.Script("/b", blocks);
  AppServerDouble::Reply text;
  text.body = TextReply("ID:int", {"1", "2"}, "SUCC,a,b,c,done");
  server.Script("/t", text);

  Outcome o = Read(server.Url("/b"));
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_EQ(o.out, "status 200\nblock 0 S 4 SYS:OK:Saved 3 rows\nblock -1 X 0 bad\n");
  o = Read(server.Url("/t"));
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_EQ(o.out, "status 200\nline ID:int\nline 1\nline 2\nline \nline SUCC,a,b,c,done\nline \n");
}

TEST(AppServerDouble, RedirectCutOffAndUnscripted) {
  if (!HavePython()) GTEST_SKIP() << "python3 is not installed";
  AppServerDouble server;
  AppServerDouble::Reply moved;
  moved.location = "/elsewhere";
  server.Script("/r", moved);
  AppServerDouble::Reply cut;
  cut.body = std::string(100, 'x');
  cut.cut_after = 10;
  server.Script("/c", cut);
  EXPECT_EQ(Read(server.Url("/r")).out.substr(0, 11), "status 302\n");
  EXPECT_NE(Read(server.Url("/c")).status, 0);  // http.client: IncompleteRead
  EXPECT_EQ(Read(server.Url("/none")).out.substr(0, 11), "status 404\n");
  EXPECT_TRUE(server.WaitForRequests(3, std::chrono::seconds(1)));
}

}  // namespace
}  // namespace testkit
