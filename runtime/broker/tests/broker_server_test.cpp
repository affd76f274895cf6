// The local broker end to end over loopback sockets: the built-in script, frame pages,
// forwarded and converted answers (plain, compressed, chunked, long), failures, the folder
// of local files, cookies kept per origin, object lifetime, hostile connections, a load of
// concurrent requests, and the answers read by independent clients (curl, Python).
#include "runtime/broker/broker_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/class_registry.h"
#include "platform/sys/prompt.h"
#include "platform/sys/settings.h"
#include "platform/text/code_page.h"
#include "runtime/base/sys_helper.h"
#include "runtime/broker/page_cache.h"
#include "runtime/broker/plexo_broker.h"
#include "runtime/broker/tests/broker_test_fixture.h"
#include "runtime/convert/builtin_plexmap.h"
#include "runtime/convert/tests/nested_table.h"
#include "runtime/http/http_wire.h"
#include "testing/loopback_server.h"
#include "testing/raw_deflate.h"

extern const plat::ResourceModule kResourceModule_runtime_convert;

namespace {

using namespace broker_test;
using testkit::RawDeflate;

std::string DefaultScript() {
  DWORD size = 0;
  auto data = CSysHelper::LoadKorvaneResource(&kResourceModule_runtime_convert,
                                              CSysHelper::kDefaultScript, &size);
  return data ? std::string(data.get(), size) : std::string();
}

// Waits until every connection has ended (the bound only guards against a hang).
size_t OpenDescriptors() {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) (void)e, ++n;
  return n;
}

size_t Threads() {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/task")) (void)e, ++n;
  return n;
}

// Runs a command; its standard output, or nullopt when it could not run.
std::optional<std::string> RunCommand(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return std::nullopt;
  std::string out;
  char block[4096];
  size_t n;
  while ((n = fread(block, 1, sizeof block, p)) > 0) out.append(block, n);
  int rc = pclose(p);
  if (rc != 0) out += "\n<exit " + std::to_string(rc) + ">";
  return out;
}

bool Have(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

TEST_F(Broker, ServesTheBuiltInScriptWithItsLength) {
  const std::string script = DefaultScript();
  ASSERT_FALSE(script.empty());
  Answer a = Split(Get(port_, "/?cmd=DEFAULT_SCRIPT;"));
  EXPECT_EQ(a.status, 200);
  EXPECT_TRUE(a.HasHeader("Server: Plexos-Broker/1.0"));
  EXPECT_TRUE(a.HasHeader("Content-Type: application/x-javascript"));
  EXPECT_TRUE(a.HasHeader("Content-Length: " + std::to_string(script.size())));
  EXPECT_TRUE(a.HasHeader("Connection: close"));
  EXPECT_EQ(a.body, script);
}

TEST_F(Broker, FramePages) {
  const std::string self = "http://127.0.0.1:" + std::to_string(port_) + "/";
  struct Case {
    std::string target;
    std::string iframe;
    std::string frame;
  };
  const Case cases[] = {
      {"/?cmd=PLEXO;wnd=7;url=http://h/a.pxm", "<iframe src='" + self + "http://h/a.pxm'", "7"},
      {"/?cmd=NOCTRL;wnd=3;url=http://h/a.pxm?x=1;y=2", "<iframe src='http://h/a.pxm?x=1;y=2'",
       "3"},
      // Markup in the url stays text; a script URL never becomes the frame's source.
      {"/?cmd=PLEXO;wnd=2;url='><script>x()</script>",
       "<iframe src='" + self + "&#39;&gt;&lt;script&gt;x()&lt;/script&gt;'", "2"},
      {"/?cmd=NOCTRL;wnd=2;url=javascript:alert(1)", "<iframe src='about:blank'", "2"},
      {"/?cmd=NOCTRL;wnd=2;url=JavaScript%3aalert(1)", "<iframe src='JavaScript%3aalert(1)'", "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    Answer a = Split(Get(port_, c.target));
    EXPECT_EQ(a.status, 200);
    EXPECT_TRUE(a.HasHeader("Content-Type: text/html"));
    EXPECT_TRUE(a.HasHeader("Content-Length: " + std::to_string(a.body.size())));
    EXPECT_NE(a.body.find(c.iframe + " width=100% height=100%>\r\n"), std::string::npos) << a.body;
    EXPECT_NE(a.body.find("<script>_agency_.RegFrameProvider('" + c.frame + "')</script>\r\n"),
              std::string::npos);
  }
  // The whole page of the first case.
  Answer a = Split(Get(port_, "/?cmd=PLEXO;wnd=7;url=http://h/a.pxm"));
  EXPECT_EQ(a.body,
            "<html>\r\n<head>\r\n"
            "<object id=\"_agency_\" classid=\"CLSID:A088C94F-CFE1-43E4-963E-FB46E521259F\">"
            "</object>\r\n<script>_agency_.RegFrameProvider('7')</script>\r\n"
            "<script lang=javascript>\r\nfunction FrameInitialize(pt)\r\n{\r\n"
            "try {pt.frame = frame; pt.opener=opener; _agency_.Window2=pt.window;}\r\n"
            "catch(e) {alert(e + ':FrameInitialize(' + pt.window.location.href + ')');}\r\n"
            "}\r\n</script>\r\n</head>\r\n"
            "<body scroll=no leftmargin=0 rightmargin=0 topmargin=0 bottommargin=0>\r\n"
            "<iframe src='" +
                self + "http://h/a.pxm' width=100% height=100%>\r\n</body>\r\n</html>");
}

TEST_F(Broker, NoFramePageWhenOnlyTheRefererNamesTheFrame) {
  LoopbackServer origin;
  origin.AddReply("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5\r\n\r\nhello");
  std::string referer = "Referer: http://127.0.0.1:" + std::to_string(port_) +
                        "/?cmd=PLEXO;wnd=7;url=" + origin.Url("/page.pxm") + "\r\n";
  Answer a = Split(Get(port_, "/" + origin.Url("/plain.htm"), referer));
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "hello");
  EXPECT_TRUE(a.HasHeader("Content-Length: 5"));
  ASSERT_EQ(origin.Requests().size(), 1u);
  EXPECT_EQ(origin.Requests()[0].rfind("GET /plain.htm HTTP/1.1\r\n", 0), 0u);
}

TEST_F(Broker, ConvertsAFormDocumentFromItsOrigin) {
  for (bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "chunked origin" : "plain origin");
    LoopbackServer origin;
    std::string doc = kForm;
    char size[16];
    std::snprintf(size, sizeof size, "%zx", doc.size());
    origin.AddReply(std::string("HTTP/1.1 200 OK\r\nContent-Type: application/x-plexos-xml\r\n") +
                    (chunked ? "Transfer-Encoding: chunked\r\n\r\n" + std::string(size) + "\r\n" +
                                   doc + "\r\n0\r\n\r\n"
                             : "Content-Length: " + std::to_string(doc.size()) + "\r\n\r\n" + doc));
    Answer a = Split(Get(port_, "/" + origin.Url("/form.pxm")));
    EXPECT_EQ(a.status, 200);
    // The page leaves in the ANSI code page (949 by default), which the head names.
    EXPECT_TRUE(a.HasHeader("Content-Type: text/html; charset=EUC-KR")) << a.head;
    EXPECT_TRUE(a.HasHeader("Transfer-Encoding: chunked"));
    EXPECT_EQ(a.head.find("Transfer-Encoding", a.head.find("Transfer-Encoding") + 1),
              std::string::npos);
    EXPECT_FALSE(a.HasHeaderName("Content-Length"));
    Chunks c = Dechunk(a.body);
    EXPECT_TRUE(c.complete);  // also when the origin answered chunked
    EXPECT_NE(c.Joined().find("Hello broker"), std::string::npos) << c.Joined();
  }
}

TEST_F(Broker, LongOutputGoesOutIn8192ByteChunks) {
  std::string text(20000, 'x');
  Write("long.pxm", "<plexo><components><label id=\"l\">" + text + "</label></components></plexo>");
  Answer a = Split(Get(port_, FileTarget("long.pxm")));
  Chunks c = Dechunk(a.body);
  ASSERT_TRUE(c.complete);
  EXPECT_NE(c.Joined().find(text), std::string::npos);
  size_t full = 0, largest = 0;
  for (const auto& p : c.pieces) {
    largest = std::max(largest, p.size());
    full += p.size() == 8192;
  }
  EXPECT_EQ(largest, 8192u);
  EXPECT_GE(full, 2u);
}

TEST_F(Broker, CompressedDocumentConvertsLikeThePlainOne) {
  Write("z.pxd", RawDeflate(kForm));
  Chunks plain = Dechunk(Split(Get(port_, FileTarget("a.pxm"))).body);
  Answer a = Split(Get(port_, FileTarget("z.pxd")));
  EXPECT_TRUE(a.HasHeader("Content-Type: text/html; charset=EUC-KR"));
  Chunks packed = Dechunk(a.body);
  ASSERT_TRUE(plain.complete);
  ASSERT_TRUE(packed.complete);
  EXPECT_EQ(packed.Joined(), plain.Joined());
}

// The head of an answer without its Date line, which moves with the clock.
std::string WithoutDate(std::string head) {
  size_t at = head.find("\r\nDate: ");
  if (at != std::string::npos) head.erase(at, head.find("\r\n", at + 2) - at);
  return head;
}

TEST_F(Broker, UnchangedFormIsAnsweredAgainFromItsKeptPage) {
  Write("u.pxm",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><plexo componentset=\"unicode\"><components>"
        "<label id=\"l\">\xED\x95\x9C\xEA\xB8\x80</label></components></plexo>");
  Write("long.pxm", "<plexo><components><label id=\"l\">" + std::string(20000, 'x') +
                        "</label></components></plexo>");
  Write("z.pxd", RawDeflate(kForm));
  // Just written: converted but not kept, since a write in the same clock tick could follow
  // unseen.
  ASSERT_TRUE(Dechunk(Split(Get(port_, FileTarget("a.pxm"))).body).complete);
  EXPECT_EQ(CBrokerServer::Instance().KeptPages(), 0u);
  std::this_thread::sleep_for(std::chrono::nanoseconds(kPageSettledNs) + 100ms);
  for (const char* name : {"a.pxm", "u.pxm", "long.pxm", "z.pxd"}) {
    SCOPED_TRACE(name);
    Answer first = Split(Get(port_, FileTarget(name)));
    Answer again = Split(Get(port_, FileTarget(name)));
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(WithoutDate(again.head), WithoutDate(first.head));
    EXPECT_EQ(again.body, first.body);  // chunk for chunk
    EXPECT_TRUE(Dechunk(again.body).complete);
  }
  EXPECT_EQ(CBrokerServer::Instance().KeptPages(), 4u);
  Answer u = Split(Get(port_, FileTarget("u.pxm")));
  EXPECT_TRUE(u.HasHeader("Content-Type: text/html; charset=UTF-8")) << u.head;
  EXPECT_EQ(Dechunk(u.body).Joined().rfind("\xEF\xBB\xBF", 0), 0u);
  EXPECT_NE(Dechunk(u.body).Joined().find("\xED\x95\x9C\xEA\xB8\x80"), std::string::npos);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(CBrokerServer::Instance().RecordingBytes(), 0u);
}

TEST_F(Broker, ChangedFormsAndFormsThatFetchedMoreAreConvertedAgain) {
  auto form = [](const std::string& text) {
    return "<plexo><components><label id=\"l\">" + text + "</label></components></plexo>";
  };
  auto page = [&](const std::string& name) {
    return Dechunk(Split(Get(port_, FileTarget(name))).body).Joined();
  };
  const std::string path = root_ + "/c.pxm";
  Write("c.pxm", form("one"));
  Write("m.pxm", form("mmm"));
  std::this_thread::sleep_for(std::chrono::nanoseconds(kPageSettledNs) + 100ms);
  EXPECT_NE(page("c.pxm").find("one"), std::string::npos);
  EXPECT_NE(page("m.pxm").find("mmm"), std::string::npos);
  ASSERT_EQ(CBrokerServer::Instance().KeptPages(), 2u);

  // Rewritten in place with the same size and its modification time put back: the change
  // time tells.
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  Write("c.pxm", form("two"));
  const timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_NE(page("c.pxm").find("two"), std::string::npos);
  // Replaced by another file.
  Write("c.new", form("six"));
  ASSERT_EQ(std::rename((root_ + "/c.new").c_str(), path.c_str()), 0);
  EXPECT_NE(page("c.pxm").find("six"), std::string::npos);
  // Gone.
  fs::remove(path);
  EXPECT_EQ(Split(Get(port_, FileTarget("c.pxm"))).status, 404);
  // The other page was not disturbed.
  EXPECT_NE(page("m.pxm").find("mmm"), std::string::npos);

  // A page whose document read an external entity depends on more than its file: the entity
  // is read again for the next request.
  LoopbackServer origin;
  for (int i = 0; i < 2; ++i)
    origin.AddReply("HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\n<b/>");
  Write("e.pxm", "<!DOCTYPE plexo [<!ENTITY e SYSTEM \"" + origin.Url("/e.xml") +
                     "\">]><plexo><components><label id=\"l\">&e;</label></components></plexo>");
  std::this_thread::sleep_for(std::chrono::nanoseconds(kPageSettledNs) + 100ms);
  for (int i = 0; i < 2; ++i)
    EXPECT_TRUE(Dechunk(Split(Get(port_, FileTarget("e.pxm"))).body).complete);
  EXPECT_TRUE(origin.WaitForConnections(2, 5s));
  EXPECT_EQ(CBrokerServer::Instance().KeptPages(), 1u);  // m.pxm

  // A failed conversion is shown every time.
  Write("bad.pxm", "<plexo><components><label id=\"x\">bad</components></plexo>");
  std::this_thread::sleep_for(std::chrono::nanoseconds(kPageSettledNs) + 100ms);
  plat::PromptService::ClearRecords();
  for (int i = 0; i < 2; ++i)
    EXPECT_FALSE(Dechunk(Split(Get(port_, FileTarget("bad.pxm"))).body).complete);
  EXPECT_EQ(plat::PromptService::Records().size(), 2u);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(CBrokerServer::Instance().RecordingBytes(), 0u);
}

TEST_F(Broker, FormWithANestedDocumentIsConvertedAgain) {
  broker_.Release();
  Write("map.ktm", kNestedTable);
  // Nested documents come as plain data: a form document's own type would not be collected.
  Write("outer.pxm", "<plexo><part src=\"in.txt\"/></plexo>");
  Write("in.txt", "<plexo><item>a</item></plexo>");
  broker_ = plat::MakeComObject<CPlexoBroker>();
  plat::CComBSTR map(plat::text::ToUtf16("file://" + root_ + "/map.ktm", CP_UTF8));
  ASSERT_EQ(broker_->StartBroker(nullptr, nullptr, map), S_OK);
  port_ = CBrokerServer::Instance().Port();
  std::this_thread::sleep_for(std::chrono::nanoseconds(kPageSettledNs) + 100ms);
  auto page = [&] { return Dechunk(Split(Get(port_, FileTarget("outer.pxm"))).body).Joined(); };
  EXPECT_EQ(page(), "[P]<part xmlsrc=\"in.txt\"><item>a</item></part>[S]");
  Write("in.txt", "<plexo><item>b</item></plexo>");
  EXPECT_EQ(page(), "[P]<part xmlsrc=\"in.txt\"><item>b</item></part>[S]");
  EXPECT_EQ(CBrokerServer::Instance().KeptPages(), 0u);
}

TEST_F(Broker, MalformedDocumentsGetAnErrorPageWithTheParserMessage) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;  // as the page shows it, escaped
  };
  const Case cases[] = {
      {"bad.pxm", "<plexo><components><label id=\"x\">bad</components></plexo>",
       "mismatched tag (line : 1, column : "},
      {"short.pxm", "<plexo><components><label id=\"x\">cut", "no element found (line : 1"},
      {"amp.pxm", "<plexo><components><label id=\"x\">a & b</label></components></plexo>",
       "not well-formed (invalid token) (line : 1"},
      {"bad.pxd", "this is not a deflate stream at all", ""},
      {"short.pxd", RawDeflate(kForm).substr(0, 20), ""},
  };
  LogRecorder log;
  Restart();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plat::PromptService::ClearRecords();
    Write(c.name, c.bytes);
    Answer a = Split(Get(port_, FileTarget(c.name)));
    // Nothing of the page was ready: a whole error answer, never a cut 200.
    EXPECT_EQ(a.status, 500);
    EXPECT_TRUE(a.HasHeader("Content-Length: " + std::to_string(a.body.size())));
    EXPECT_NE(a.body.find("the form document cannot be converted"), std::string::npos) << a.body;
    EXPECT_NE(a.body.find(c.name), std::string::npos);
    EXPECT_NE(a.body.find("<pre>"), std::string::npos) << a.body;
    EXPECT_NE(a.body.find(c.message), std::string::npos) << a.body;
    auto records = plat::PromptService::Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].caption, kBrokerParserErrorCaption);
    EXPECT_NE(records[0].text.find(u"XML Page : file://"), std::u16string::npos);
    // The log line names the document and the parser's message, on one line.
    auto entries = log.Entries();
    ASSERT_FALSE(entries.empty());
    const BrokerLogEntry& entry = entries.back();
    EXPECT_EQ(entry.status, 500);
    EXPECT_NE(entry.note.find(c.name), std::string::npos) << entry.note;
    EXPECT_NE(entry.note.find(std::string_view(c.message).substr(0, 12)), std::string::npos)
        << entry.note;
    EXPECT_EQ(entry.note.find_first_of("\r\n"), std::string::npos);
  }
}

TEST_F(Broker, UsualUrlSlipsGetAPageThatSaysWhatWasExpected) {
  const std::string base = "http://127.0.0.1:" + std::to_string(port_) + "/";
  const std::string meant = base + "file://" + root_ + "/a.pxm";
  struct Case {
    std::string target;
    int status;
    std::string says, link;
  };
  const Case cases[] = {
      {"/a.pxm", 404, "without file:/// or http://", meant},
      {"/" + root_ + "/a.pxm", 404, "without file:/// or http://", meant},
      {"/nothing.pxm", 404, "without file:/// or http://", ""},
      {"/file:/" + root_ + "/a.pxm", 400, "two slashes", meant},
      {"/file://nohost/x.pxm", 400, "two slashes", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    Answer a = Split(Get(port_, c.target));
    EXPECT_EQ(a.status, c.status);
    EXPECT_TRUE(a.HasHeader("Content-Type: text/html; charset=UTF-8"));
    EXPECT_NE(a.body.find(c.says), std::string::npos) << a.body;
    EXPECT_NE(a.body.find("file:///"), std::string::npos);
    EXPECT_NE(a.body.find("<a href=\"" + base + "\">index page</a>"), std::string::npos) << a.body;
    if (c.link.empty()) {
      EXPECT_EQ(a.body.find("Perhaps"), std::string::npos);
    } else {
      EXPECT_NE(a.body.find("<a href=\"" + c.link + "\">"), std::string::npos) << a.body;
    }
  }
  // The forms the broker does read stay as they were.
  EXPECT_EQ(Split(Get(port_, "/file://localhost" + root_ + "/a.pxm")).status, 200);
  EXPECT_EQ(Split(Get(port_, FileTarget("a.pxm"))).status, 200);
}

TEST_F(Broker, OriginDocumentThatFailsIs502AndALateFailureCutsTheAnswerAtOnce) {
  LoopbackServer origin;
  const std::string bad = "<plexo><components><label>x</components></plexo>";
  origin.AddReply("HTTP/1.1 200 OK\r\nContent-Type: application/x-plexos-xml\r\nContent-Length: " +
                  std::to_string(bad.size()) + "\r\n\r\n" + bad);
  Answer a = Split(Get(port_, "/" + origin.Url("/bad.pxm")));
  EXPECT_EQ(a.status, 502);
  EXPECT_NE(a.body.find("mismatched tag"), std::string::npos) << a.body;
  EXPECT_NE(a.body.find(origin.Url("/bad.pxm")), std::string::npos);

  // Pages already went out when the document breaks: the answer ends without its last chunk
  // at once, while the origin still holds its connection open.
  std::string start = "<plexo><components>";
  for (int i = 0; i < 400; ++i)
    start += "<label id=\"l" + std::to_string(i) + "\">" + std::string(60, 'x') + "</label>";
  TrickleOrigin late_origin("application/x-plexos-xml", start + "<label>broken</components>");
  SOCKET s = SendRequest(port_, "/" + late_origin.Url());
  ASSERT_NE(s, INVALID_SOCKET);
  std::optional<std::string> raw = ReadToClose(s);
  RejectConnection(s);
  ASSERT_TRUE(raw);
  EXPECT_TRUE(late_origin.WaitClosedByBroker());  // the broker ended it, not the origin
  Answer late = Split(*raw);
  EXPECT_EQ(late.status, 200);
  Chunks c = Dechunk(late.body);
  EXPECT_FALSE(c.complete);
  EXPECT_NE(c.Joined().find("l1"), std::string::npos);
}

TEST_F(Broker, HeadAnswersTheHeadOnly) {
  Write("page.htm", "<p>x</p>");
  Write("bad.pxm", "<plexo><x></plexo>");
  LoopbackServer origin;
  origin.AddReply("HTTP/1.1 200 OK\r\nContent-Type: application/x-plexos-xml\r\n\r\n");
  struct Case {
    std::string target;
    int status;
    std::string header;
  };
  const Case cases[] = {
      {"/?cmd=DEFAULT_SCRIPT;", 200, "Content-Length: " + std::to_string(DefaultScript().size())},
      {"/?cmd=PLEXO;wnd=7;url=http://h/a.pxm", 200, "Content-Type: text/html"},
      {"/", 200, "Content-Type: text/html; charset=UTF-8"},
      {FileTarget("page.htm"), 200, "Content-Length: 8"},
      {FileTarget("a.pxm"), 200, "Transfer-Encoding: chunked"},
      {FileTarget("bad.pxm"), 500, "Connection: close"},
      {FileTarget("none.pxm"), 404, "Connection: close"},
      {"/" + origin.Url("/f.pxm"), 200, "Transfer-Encoding: chunked"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const std::string raw = Exchange(port_, "HEAD " + c.target + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                                std::to_string(port_) + "\r\n\r\n");
    Answer a = Split(raw);
    EXPECT_EQ(a.status, c.status);
    EXPECT_TRUE(a.HasHeader(c.header)) << a.head;
    EXPECT_TRUE(raw.ends_with("\r\n\r\n")) << raw;
    EXPECT_EQ(a.body, "");
  }
  ASSERT_EQ(origin.Requests().size(), 1u);
  EXPECT_TRUE(origin.Requests()[0].starts_with("HEAD /f.pxm HTTP/1.1\r\n"));
}

TEST_F(Broker, IndexPageListsTheFormDocumentsOfTheFolder) {
  fs::create_directories(root_ + "/sub/deeper");
  Write("sub/deeper/b.pxd", RawDeflate(kForm));
  Write("x<y&z.pxm", kForm);
  Write("notes.txt", "not a form");
  fs::create_symlink(dir_, root_ + "/up");  // a link is not followed
  std::ofstream(dir_ + "/outside.pxm") << kForm;
  const std::string self = "http://127.0.0.1:" + std::to_string(port_) + "/";
  Answer a = Split(Get(port_, "/"));
  EXPECT_EQ(a.status, 200);
  EXPECT_TRUE(a.HasHeader("Content-Type: text/html; charset=UTF-8"));
  EXPECT_NE(a.body.find(">a.pxm</a>"), std::string::npos) << a.body;
  EXPECT_NE(a.body.find(">sub/deeper/b.pxd</a>"), std::string::npos);
  EXPECT_NE(a.body.find(">x&lt;y&amp;z.pxm</a>"), std::string::npos);
  EXPECT_EQ(a.body.find("notes.txt"), std::string::npos);
  EXPECT_EQ(a.body.find("outside"), std::string::npos);
  EXPECT_EQ(a.body.find("<y"), std::string::npos);
  // Each document by its page URL and its frame page URL; both answer.
  const std::string page = self + "file://" + root_ + "/x%3Cy%26z.pxm";
  const std::string frame = self + "?cmd=PLEXO;wnd=1;url=file://" + root_ + "/x%3Cy%26z.pxm";
  EXPECT_NE(a.body.find("<a href=\"" + page + "\">"), std::string::npos) << a.body;
  EXPECT_NE(a.body.find("<a href=\"" + frame + "\">"), std::string::npos) << a.body;
  Chunks converted = Dechunk(Split(Get(port_, page.substr(self.size() - 1))).body);
  EXPECT_TRUE(converted.complete);
  EXPECT_NE(converted.Joined().find("Hello broker"), std::string::npos);
  Answer framed = Split(Get(port_, frame.substr(self.size() - 1)));
  EXPECT_EQ(framed.status, 200);
  EXPECT_NE(framed.body.find("<iframe src='" + page + "'"), std::string::npos) << framed.body;
}

TEST_F(Broker, WithoutAFolderTheIndexAndFileRequestsSayHowToServeOne) {
  broker_.Release();
  plat::settings::ScopedSetting none("broker_root", "");
  broker_ = plat::MakeComObject<CPlexoBroker>();
  ASSERT_EQ(broker_->StartBroker(nullptr, nullptr, nullptr), S_OK);
  port_ = CBrokerServer::Instance().Port();
  Answer index = Split(Get(port_, "/"));
  EXPECT_EQ(index.status, 200);
  EXPECT_NE(index.body.find("No folder is served"), std::string::npos) << index.body;
  EXPECT_NE(index.body.find("--root DIR"), std::string::npos);
  Answer file = Split(Get(port_, FileTarget("a.pxm")));
  EXPECT_EQ(file.status, 403);
  EXPECT_NE(file.body.find("no folder is served: start the broker with --root DIR"),
            std::string::npos)
      << file.body;
}

TEST_F(Broker, FaviconIsAQuietNotFound) {
  LogRecorder log;
  Restart();
  const std::string referer = "Referer: http://127.0.0.1:" + std::to_string(port_) +
                              "/?cmd=PLEXO;wnd=1;url=file://" + root_ + "/a.pxm\r\n";
  Answer a = Split(Get(port_, "/favicon.ico", referer));
  EXPECT_EQ(a.status, 404);
  EXPECT_TRUE(a.HasHeader("Content-Length: 0"));
  auto entries = log.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].request_line, "GET /favicon.ico HTTP/1.1");
  EXPECT_EQ(entries[0].status, 404);
  EXPECT_EQ(entries[0].note, "");
}

TEST_F(Broker, LocalFilesOnlyFromTheFolder) {
  Write("page.htm", "<p>x</p>");
  fs::create_directory(root_ + "/sub");
  std::ofstream(dir_ + "/secret.txt") << "TOPSECRET";
  fs::create_symlink(dir_ + "/secret.txt", root_ + "/link.txt");
  struct Case {
    std::string target;
    int status;
    std::string why = {};
  };
  const Case cases[] = {
      {FileTarget("page.htm"), 200},
      {"/file://" + root_ + "/sub/../page.htm", 200},
      {"/file://" + root_ + "/../secret.txt", 403},
      {"/file://" + root_ + "/%2e%2e/secret.txt", 403},
      {FileTarget("link.txt"), 403},
      {"/file:///etc/passwd", 403},
      {"/file:///proc/self/environ", 403},
      {"/file://" + root_, 403, "a folder"},
      {FileTarget("missing.htm"), 404},
      {"/file://" + root_ + "/sub", 403, "a folder"},
      {"/file://" + root_ + "/sub/", 403, "a folder"},
      {"/file://" + dir_ + "/missing.htm", 403},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    Answer a = Split(Get(port_, c.target));
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.body.find("TOPSECRET"), std::string::npos);
    if (!c.why.empty()) {
      EXPECT_NE(a.body.find("<p>" + c.why + ": "), std::string::npos) << a.body;
    }
  }
  Answer a = Split(Get(port_, FileTarget("page.htm")));
  EXPECT_TRUE(a.HasHeader("Content-Type: text/html"));
  EXPECT_TRUE(a.HasHeader("Content-Length: 8"));
  EXPECT_EQ(a.body, "<p>x</p>");
}

TEST_F(Broker, AFileOutsideTheFolderGetsAPageNamingTheFolder) {
  // A folder name that needs escaping on the page.
  const std::string folder = dir_ + "/f&<b>";
  fs::create_directory(folder);
  RESTART_WITH({"broker_root", folder});
  // A sample path typed as written, outside the folder being served.
  Answer a = Split(Get(port_, "/file:///path/to/repo/examples/orders.pxm"));
  EXPECT_EQ(a.status, 403);
  EXPECT_TRUE(a.HasHeader("Content-Length: " + std::to_string(a.body.size())));
  EXPECT_NE(a.body.find("folder: <code>file:///path/to/repo/examples/orders.pxm</code>"),
            std::string::npos)
      << a.body;
  std::string shown = fs::canonical(folder).string();
  shown.replace(shown.find("&<b>"), 4, "&amp;&lt;b&gt;");
  EXPECT_NE(a.body.find("<code>" + shown + "</code>"), std::string::npos) << a.body;
  const std::string base = "http://127.0.0.1:" + std::to_string(port_) + "/";
  EXPECT_NE(a.body.find("<a href=\"" + base + "\">index page</a>"), std::string::npos) << a.body;
}

TEST_F(Broker, NoLocalFilesWithoutAFolder) {
  broker_.Release();
  plat::settings::ScopedSetting none("broker_root", "");
  broker_ = plat::MakeComObject<CPlexoBroker>();
  ASSERT_EQ(broker_->StartBroker(nullptr, nullptr, nullptr), S_OK);
  port_ = CBrokerServer::Instance().Port();
  EXPECT_EQ(Split(Get(port_, FileTarget("a.pxm"))).status, 403);
}

TEST_F(Broker, CookiesStayWithTheirOrigin) {
  LoopbackServer a, b;
  a.AddReply("HTTP/1.1 200 OK\r\nSet-Cookie: sid=A1; Path=/\r\nContent-Length: 1\r\n\r\na");
  a.AddReply("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\na");
  b.AddReply("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nb");
  Answer first = Split(Get(port_, "/" + a.Url("/one"), "Cookie: browser=1\r\n"));
  EXPECT_FALSE(first.HasHeaderName("Set-Cookie"));  // kept by the broker, not the browser
  Split(Get(port_, "/" + b.Url("/x"), "Cookie: browser=1\r\n"));
  Split(Get(port_, "/" + a.Url("/two")));
  ASSERT_EQ(a.Requests().size(), 2u);
  ASSERT_EQ(b.Requests().size(), 1u);
  EXPECT_EQ(a.Requests()[0].find("Cookie"), std::string::npos);
  EXPECT_NE(a.Requests()[1].find("\r\nCookie: sid=A1\r\n"), std::string::npos) << a.Requests()[1];
  EXPECT_EQ(b.Requests()[0].find("Cookie"), std::string::npos);
}

TEST_F(Broker, OriginErrorsEndTheirAnswer) {
  LoopbackServer origin;
  origin.AddReply(
      "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 9\r\n\r\nnot found");
  origin.AddReply(
      "HTTP/1.1 500 Oops\r\nContent-Type: application/x-plexos-xml\r\n"
      "Content-Length: 3\r\n\r\nbad");
  Answer plain = Split(Get(port_, "/" + origin.Url("/x.htm")));
  EXPECT_EQ(plain.status, 404);
  EXPECT_TRUE(plain.HasHeader("Content-Length: 0"));
  EXPECT_EQ(plain.body, "");
  Answer form = Split(Get(port_, "/" + origin.Url("/x.pxm")));
  EXPECT_EQ(form.status, 500);
  EXPECT_TRUE(form.HasHeader("Transfer-Encoding: chunked"));
  EXPECT_TRUE(Dechunk(form.body).complete);
  EXPECT_TRUE(plat::PromptService::Records().empty());
}

TEST_F(Broker, SecondObjectSharesTheServerAndTheLastOneStopsIt) {
  auto second = plat::MakeComObject<CPlexoBroker>();
  EXPECT_EQ(CPlexoBroker::ObjectCount(), 2);
  EXPECT_EQ(second->StartBroker(nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(CBrokerServer::Instance().Port(), port_);
  broker_.Release();
  EXPECT_TRUE(CBrokerServer::Instance().Running());
  EXPECT_EQ(Split(Get(port_, "/?cmd=DEFAULT_SCRIPT;")).status, 200);
  second.Release();
  EXPECT_FALSE(CBrokerServer::Instance().Running());
  EXPECT_EQ(ConnectTo("127.0.0.1", port_, 1000ms), INVALID_SOCKET);
}

TEST_F(Broker, ConvertsWithTheMappingTableOfTheStartingObject) {
  broker_.Release();
  Write("map.ktm",
        "define = ( PLEXO_PREFIX = \"[P]\", PLEXO_SUFFIX = \"[S]\", ), description = ( ),");
  Write("t.pxm", "<plexo><x>hi</x></plexo>");
  broker_ = plat::MakeComObject<CPlexoBroker>();
  plat::CComBSTR map(plat::text::ToUtf16("file://" + root_ + "/map.ktm", CP_UTF8));
  ASSERT_EQ(broker_->StartBroker(nullptr, nullptr, map), S_OK);
  port_ = CBrokerServer::Instance().Port();
  Chunks c = Dechunk(Split(Get(port_, FileTarget("t.pxm"))).body);
  EXPECT_TRUE(c.complete);
  EXPECT_EQ(c.Joined(), "[P]<x>hi</x>[S]");
}

TEST_F(Broker, MappingTableOrNestedDocumentCutShortIsNotUsed) {
  broker_.Release();
  const std::string table = kNestedTable;
  auto cut = [](const std::string& body) {
    // Announces more than it sends, then closes.
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size() + 100) +
           "\r\nConnection: close\r\n\r\n" + body;
  };
  {
    // A table cut short would still compile, to fewer rules: the built-in one serves instead.
    LoopbackServer origin;
    origin.AddReply(cut(table));
    broker_ = plat::MakeComObject<CPlexoBroker>();
    plat::CComBSTR map(plat::text::ToUtf16(origin.Url("/map.ktm"), CP_UTF8));
    ASSERT_EQ(broker_->StartBroker(nullptr, nullptr, map), S_OK);
    port_ = CBrokerServer::Instance().Port();
    Write("t.pxm", "<plexo><x>hi</x></plexo>");
    const std::string page = Dechunk(Split(Get(port_, FileTarget("t.pxm"))).body).Joined();
    EXPECT_EQ(page.rfind("[P]", 0), std::string::npos) << page;
    EXPECT_NE(page.find("<html>"), std::string::npos) << page;
    broker_.Release();
  }
  // A nested document cut short is left out, as one that could not be fetched.
  LoopbackServer origin;
  origin.AddReply(cut("<plexo><item>a</item><item>b</item></plexo>"));
  Write("map.ktm", table);
  Write("outer.pxm", "<plexo><part src=\"" + origin.Url("/in.xml") + "\"/></plexo>");
  broker_ = plat::MakeComObject<CPlexoBroker>();
  plat::CComBSTR map(plat::text::ToUtf16("file://" + root_ + "/map.ktm", CP_UTF8));
  ASSERT_EQ(broker_->StartBroker(nullptr, nullptr, map), S_OK);
  port_ = CBrokerServer::Instance().Port();
  EXPECT_EQ(Dechunk(Split(Get(port_, FileTarget("outer.pxm"))).body).Joined(),
            "[P]<part xmlsrc=\"" + origin.Url("/in.xml") + "\"></part>[S]");
}

TEST_F(Broker, ConvertsWithTheProcessWideMappingTableWhenOneIsLoaded) {
  broker_.Release();
  CPlexMapTable table;
  ASSERT_EQ(table.CreateRoots(), 0);
  const std::string text =
      "define = ( PLEXO_PREFIX = \"[G]\", PLEXO_SUFFIX = \"[E]\", ), description = ( ),";
  ASSERT_EQ(CompilePlexMapText(table, text.data(), text.size(), nullptr), kPlexMapCompiled);
  SetGlobalPlexMapTree(table.Tree());
  Write("g.pxm", "<plexo><x>hi</x></plexo>");
  broker_ = plat::MakeComObject<CPlexoBroker>();
  ASSERT_EQ(broker_->StartBroker(nullptr, nullptr, nullptr), S_OK);
  port_ = CBrokerServer::Instance().Port();
  Chunks c = Dechunk(Split(Get(port_, FileTarget("g.pxm"))).body);
  SetGlobalPlexMapTree(nullptr);
  EXPECT_EQ(c.Joined(), "[G]<x>hi</x>[E]");
}

TEST_F(Broker, BusyPortGivesFalseAndALaterStartTriesAgain) {
  broker_.Release();
  SOCKET busy = OpenListenSocket(0, "127.0.0.1");
  ASSERT_NE(busy, INVALID_SOCKET);
  const int busy_port = LocalPortOf(busy);
  plat::settings::ScopedSetting port("broker_port", std::to_string(busy_port));
  broker_ = plat::MakeComObject<CPlexoBroker>();
  EXPECT_EQ(broker_->StartBroker(nullptr, nullptr, nullptr), S_FALSE);
  EXPECT_FALSE(CBrokerServer::Instance().Running());
  RejectConnection(busy);
  EXPECT_EQ(broker_->StartBroker(nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(CBrokerServer::Instance().Port(), busy_port);
}

TEST_F(Broker, CreatedByProgIdAndStartedThroughDispatch) {
  ASSERT_EQ(RegisterPlexoBroker(), S_OK);
  plat::CComPtr<IDispatch> object;
  ASSERT_EQ(plat::CreateInstanceByProgID(kPlexoBrokerProgId, IID_IDispatch,
                                         reinterpret_cast<void**>(&object)),
            S_OK);
  OLECHAR name[] = u"StartBroker";
  LPOLESTR names[] = {name};
  DISPID id = 0;
  ASSERT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
  EXPECT_EQ(id, 1);
  plat::CComVariant args[3];  // last argument first
  args[0] = plat::CComVariant(u"http://h/map.ktm");
  args[1] = plat::CComVariant(static_cast<LONG>(0));
  args[2] = plat::CComVariant(u"http://h/app/");
  DISPPARAMS params{args, nullptr, 3, 0};
  EXPECT_EQ(object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
            S_OK);
  auto* broker = static_cast<CPlexoBroker*>(
      static_cast<IPlexoBroker*>(plat::ComQuery<IPlexoBroker>(object).get()));
  EXPECT_EQ(plat::BstrView(broker->BaseUrl()), u"http://h/app/");
  EXPECT_EQ(plat::BstrView(broker->TransMapUrl()), u"http://h/map.ktm");
  plat::CComPtr<IConnectionPoint> point;
  auto container = plat::ComQuery<IConnectionPointContainer>(object);
  ASSERT_TRUE(container);
  EXPECT_EQ(container->FindConnectionPoint(DIID__IPlexoBrokerEvents, &point), S_OK);
  EXPECT_TRUE(plat::ComQuery<IObjectWithSite>(object));
}

TEST_F(Broker, HostileConnectionsAreClosedAndServingGoesOn) {
  std::string binary(3000, '\0');
  for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 131 + 7);
  struct Case {
    const char* what;
    std::string bytes;
    bool shut_write;
  };
  const Case cases[] = {
      {"silent", "", false},
      {"empty and closed", "", true},
      {"malformed", "garbage\r\n\r\n", false},
      {"no blank line", "GET /?cmd=DEFAULT_SCRIPT; HTTP/1.1\r\nHost: x\r\n", false},
      {"oversized head", "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\n\r\n", false},
      {"huge body", "POST /http://127.0.0.1:9/ HTTP/1.1\r\nContent-Length: 99999999\r\n\r\n",
       false},
      {"binary", binary, false},
      {"foreign host", "GET /?cmd=DEFAULT_SCRIPT; HTTP/1.1\r\nHost: evil.example:80\r\n\r\n",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string answer = Exchange(port_, c.bytes, c.shut_write);
    EXPECT_TRUE(answer.empty() || answer.rfind("HTTP/1.1 4", 0) == 0) << answer.substr(0, 80);
    EXPECT_EQ(Split(Get(port_, "/?cmd=DEFAULT_SCRIPT;")).status, 200);
  }
}

TEST_F(Broker, LogLinesCarryRequestBytesEscaped) {
  LogRecorder log;
  Restart();
  // A target with a terminal's escape and bell, and the first bytes of a TLS hello.
  Get(port_, "/file:///x\x1B]0;owned\x07.pxm");
  Exchange(port_, std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11), true);
  auto entries = log.WaitFor(2);
  ASSERT_EQ(entries.size(), 2u);
  // The first is logged once its socket is closed, which may be after the second.
  if (!entries[0].request_line.starts_with("GET")) std::swap(entries[0], entries[1]);
  EXPECT_EQ(entries[0].request_line, "GET /file:///x\\x1B]0;owned\\x07.pxm HTTP/1.1");
  EXPECT_NE(entries[0].note.find("file:///x\\x1B]0;owned\\x07.pxm"), std::string::npos)
      << entries[0].note;
  EXPECT_EQ(entries[1].request_line, "\\x16\\x03\\x01\\x02\\x00\\x01\\x00\\x01\\xFC\\x03\\x03");
  for (const auto& e : entries) {
    for (char ch : e.request_line + e.note)
      EXPECT_TRUE(static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F) << e.note;
  }
}

// A quote in a request cannot close the request line's field of a log line early (and so
// forge the status and size after it), nor a backslash pass for an escape.
TEST_F(Broker, LogLinesKeepQuotesAndBackslashesOfARequestEscaped) {
  LogRecorder log;
  Restart();
  Get(port_, "/a\" 200 1 1ms x");
  Get(port_, "/\\x1B.pxm");
  auto entries = log.WaitFor(2);
  ASSERT_EQ(entries.size(), 2u);
  std::vector<std::string> lines{entries[0].request_line, entries[1].request_line};
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"GET /\\x5Cx1B.pxm HTTP/1.1",
                                             "GET /a\\x22 200 1 1ms x HTTP/1.1"}));
}

TEST_F(Broker, ManyConcurrentRequestsAllComplete) {
  const std::string script = DefaultScript();
  const std::string page = Dechunk(Split(Get(port_, FileTarget("a.pxm"))).body).Joined();
  ASSERT_FALSE(page.empty());
  // Counted after the first conversion, which compiles the mapping table once.
  ASSERT_TRUE(WaitIdle());
  const size_t fds = OpenDescriptors();
  const size_t threads = Threads();
  constexpr int kClients = 32, kEach = 64;
  std::atomic<int> good{0}, bad{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < kClients; ++t) {
    clients.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        if ((t + i) % 2) {
          Answer a = Split(Get(port_, "/?cmd=DEFAULT_SCRIPT;"));
          (a.status == 200 && a.body == script ? good : bad)++;
        } else {
          Chunks c = Dechunk(Split(Get(port_, FileTarget("a.pxm"))).body);
          (c.complete && c.Joined() == page ? good : bad)++;
        }
      }
    });
  }
  for (auto& c : clients) c.join();
  EXPECT_EQ(good, kClients * kEach);
  EXPECT_EQ(bad, 0);
  EXPECT_TRUE(WaitIdle());
  EXPECT_EQ(OpenDescriptors(), fds);
  EXPECT_EQ(Threads(), threads);
}

TEST_F(Broker, IndependentClientsReadTheAnswers) {
  const std::string base = "http://127.0.0.1:" + std::to_string(port_);
  const std::string script = DefaultScript();
  const std::string page = Dechunk(Split(Get(port_, FileTarget("a.pxm"))).body).Joined();
  if (Have("curl")) {
    auto out = RunCommand("curl -sS --fail --max-time 20 '" + base + "/?cmd=DEFAULT_SCRIPT;'");
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, script);
    out = RunCommand("curl -sS --fail --max-time 20 '" + base + FileTarget("a.pxm") + "'");
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, page);
  }
  if (Have("python3")) {
    const std::string program =
        "import http.client,sys\n"
        "c=http.client.HTTPConnection('127.0.0.1'," +
        std::to_string(port_) +
        ",timeout=20)\n"
        "c.request('GET',sys.argv[1])\n"
        "r=c.getresponse()\n"
        "b=r.read()\n"
        "sys.stdout.buffer.write(b'%d %s|' % (r.status, (r.getheader('Transfer-Encoding') or '-')"
        ".encode()) + b)\n";
    std::ofstream(dir_ + "/get.py") << program;
    auto out = RunCommand("python3 " + dir_ + "/get.py '/?cmd=DEFAULT_SCRIPT;'");
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, "200 -|" + script);
    out = RunCommand("python3 " + dir_ + "/get.py '" + FileTarget("a.pxm") + "'");
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, "200 chunked|" + page);
  }
  if (!Have("curl") && !Have("python3")) GTEST_SKIP() << "neither curl nor python3";
}

TEST_F(Broker, RequestsItCannotServeGetAnErrorPage) {
  LoopbackServer silent;
  LoopbackServer::Reply hold;
  hold.hold = 3000ms;
  silent.AddReply(hold);
  plat::settings::ScopedSetting quick("http_recv_timeout_ms", "300");
  const std::string closed = "http://127.0.0.1:" + std::to_string(LoopbackServer::ClosedPort());
  struct Case {
    std::string target;
    int status;
    std::string shown;  // the target as the page names it, escaped
  };
  const Case cases[] = {
      {"/?cmd=NOSUCH;", 400, ""},
      {"/?cmd=PLEXO;", 400, ""},
      {"/https://127.0.0.1/x", 403, "https://127.0.0.1/x"},
      {"/ftp://127.0.0.1/x", 403, "ftp://127.0.0.1/x"},
      {"/" + closed + "/a?b=<i>", 502, closed + "/a?b=&lt;i&gt;"},
      {"/" + silent.Url("/slow"), 504, silent.Url("/slow")},
      {FileTarget("none.pxm"), 404, "none.pxm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    Answer a = Split(Get(port_, c.target));
    EXPECT_EQ(a.status, c.status);
    EXPECT_TRUE(a.HasHeader("Connection: close"));
    EXPECT_TRUE(a.HasHeader("Content-Type: text/html; charset=UTF-8"));
    EXPECT_TRUE(a.HasHeader("Content-Length: " + std::to_string(a.body.size())));
    EXPECT_NE(a.body.find("<h1>" + std::to_string(c.status) + " "), std::string::npos) << a.body;
    EXPECT_NE(a.body.find(c.shown), std::string::npos) << a.body;
    EXPECT_EQ(a.body.find("<i>"), std::string::npos);
  }
}

TEST_F(Broker, AmbiguousFramingAndForeignPagesAreRefused) {
  LoopbackServer origin;
  const std::string target = "/" + origin.Url("/x");
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  const std::string own = "http://127.0.0.1:" + std::to_string(port_);
  struct Case {
    const char* what;
    std::string head;  // after the request line
    int status;
  };
  const Case cases[] = {
      {"two lengths", host + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
      {"length and coding", host + "Content-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\na", 400},
      {"chunked body", host + "transfer-encoding: chunked\r\n\r\n1\r\na\r\n0\r\n\r\n", 400},
      {"negative length", host + "Content-Length: -1\r\n\r\n", 400},
      {"list length", host + "Content-Length: 1, 1\r\n\r\na", 400},
      {"blank in a name", host + "Content-Length : 1\r\n\r\na", 400},
      {"two hosts", host + "host: 127.0.0.1\r\n\r\n", 400},
      {"foreign host in lower case", "host: evil.example\r\n\r\n", 403},
      {"another site's page", host + "Origin: http://evil.example\r\n\r\n", 403},
      {"a null origin", host + "Origin: null\r\n\r\n", 403},
      {"cross-site fetch", host + "Sec-Fetch-Site: cross-site\r\n\r\n", 403},
      {"a loop through the broker", host + "Via: 1.1 plexo-broker\r\n\r\n", 403},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Split(Exchange(port_, "POST " + target + " HTTP/1.1\r\n" + c.head)).status, c.status);
  }
  EXPECT_TRUE(origin.Requests().empty());
  // The broker's own pages and what the user typed still pass.
  origin.AddReply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  origin.AddReply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  EXPECT_EQ(
      Split(Get(port_, target, "Origin: " + own + "\r\nSec-Fetch-Site: same-origin\r\n")).body,
      "ok");
  EXPECT_EQ(Split(Get(port_, target, "Sec-Fetch-Site: none\r\n")).body, "ok");
}

TEST_F(Broker, ForwardedRequestHasOneFraming) {
  LoopbackServer origin;
  origin.AddReply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  origin.AddReply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  std::string answer =
      Exchange(port_, "POST /" + origin.Url("/form") +
                          " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                          "\r\ncontent-length: 5\r\n\r\nhelloGET /smuggled HTTP/1.1\r\n\r\n");
  EXPECT_EQ(Split(answer).body, "ok");
  // A raw blank in the target would reach the origin as part of the request line.
  EXPECT_EQ(Split(Get(port_, "/" + origin.Url("/a b"))).status, 400);
  EXPECT_EQ(Split(Get(port_, "/" + origin.Url("/a"))).status, 200);
  ASSERT_EQ(origin.Requests().size(), 2u);
  const auto requests = origin.Requests();
  const std::string& sent = requests[0];
  EXPECT_TRUE(sent.ends_with("\r\nContent-Length: 5\r\nVia: 1.1 plexo-broker\r\n\r\nhello"))
      << sent;
  EXPECT_EQ(sent.find("content-length"), std::string::npos);
  EXPECT_EQ(sent.find("smuggled"), std::string::npos);
  EXPECT_TRUE(requests[1].starts_with("GET /a HTTP/1.1\r\n")) << requests[1];
}

TEST_F(Broker, TargetsThatAreTheBrokerOrNotAllowedAreRefused) {
  LoopbackServer other;
  for (const std::string& target : {"/http://127.0.0.1:" + std::to_string(port_) + "/x.htm",
                                    "/http://localhost:" + std::to_string(port_) + "/x",
                                    "/http://127.0.0.2:" + std::to_string(port_) + "/x"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(Split(Get(port_, target)).status, 403);
  }
  RESTART_WITH({"broker_forward_origins", "127.0.0.1:1, example.org"});
  EXPECT_EQ(Split(Get(port_, "/" + other.Url("/x"))).status, 403);
  EXPECT_TRUE(other.Requests().empty());
}

TEST_F(Broker, MalformedOriginAnswersBecome502) {
  LoopbackServer origin;
  origin.AddReply("HTTP/1.1 200 OK\r\nX-A: a\rSet-Cookie: x=1\r\nContent-Length: 1\r\n\r\na");
  origin.AddReply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc");
  origin.AddReply("garbage\r\n\r\n");
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    Answer a = Split(Get(port_, "/" + origin.Url("/x")));
    EXPECT_EQ(a.status, 502);
    EXPECT_FALSE(a.HasHeaderName("X-A"));
  }
}

// Interim answers before the origin's real head are skipped; the real head is filtered as
// always: its cookie stays with the broker, a head with a NUL or a switch of protocols is 502.
TEST_F(Broker, InterimAnswersGiveWayToTheFilteredRealHead) {
  LoopbackServer origin;
  origin.AddReply(
      "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n"
      "HTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n"
      "HTTP/1.1 200 OK\r\nSet-Cookie: sid=S1\r\nContent-Length: 2\r\n\r\nok");
  origin.AddReply(std::string(
      "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nX-A: a\0b\r\nContent-Length: 1\r\n\r\na",
      74));
  origin.AddReply("HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\nraw");
  Answer a = Split(Get(port_, "/" + origin.Url("/one")));
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "ok");
  EXPECT_FALSE(a.HasHeaderName("Set-Cookie"));
  EXPECT_FALSE(a.HasHeaderName("Link"));
  for (const char* path : {"/nul", "/upgrade"}) {
    SCOPED_TRACE(path);
    Answer bad = Split(Get(port_, "/" + origin.Url(path)));
    EXPECT_EQ(bad.status, 502);
    EXPECT_FALSE(bad.HasHeaderName("X-A"));
    EXPECT_EQ(bad.body.find("raw"), std::string::npos);
  }
}

TEST_F(Broker, OverTheCapConnectionsGet503AndSilentOnesAreNotLogged) {
  // The silent connections must still be open when the third one comes, however slow the
  // machine: their request time-out is far beyond the test's own waits.
  RESTART_WITH({"broker_max_connections", "2"}, {"broker_request_timeout_ms", "120000"});
  std::mutex m;
  std::vector<BrokerLogEntry> log;
  CBrokerServer::Instance().SetLogSink([&](const BrokerLogEntry& e) {
    std::lock_guard hold(m);
    log.push_back(e);
  });
  SOCKET a = ConnectTo("127.0.0.1", port_, 2000ms);
  SOCKET b = ConnectTo("127.0.0.1", port_, 2000ms);
  // Both are taken once the server counts them.
  for (int i = 0; i < 3000 && CBrokerServer::Instance().ConnectionCount() < 2; ++i)
    std::this_thread::sleep_for(20ms);
  ASSERT_EQ(CBrokerServer::Instance().ConnectionCount(), 2u);
  EXPECT_TRUE(Split(Get(port_, "/?cmd=DEFAULT_SCRIPT;")).raw.starts_with("HTTP/1.1 503 "));
  RejectConnection(a);
  RejectConnection(b);
  EXPECT_TRUE(WaitIdle());
  EXPECT_EQ(Split(Get(port_, "/?cmd=DEFAULT_SCRIPT;")).status, 200);
  CBrokerServer::Instance().SetLogSink(nullptr);
  broker_.Release();  // the log of the running server ends with it
  std::lock_guard hold(m);
  for (const auto& e : log) EXPECT_FALSE(e.request_line.empty()) << e.note;
}

TEST_F(Broker, StopEndsAFetchThatHangs) {
  TrickleOrigin origin("text/plain", std::string(100000, 'x'));
  std::thread client([&] { Get(port_, "/" + origin.Url()); });
  ASSERT_TRUE(origin.WaitStarted());
  broker_.Release();  // returns once every thread of the server has ended
  EXPECT_FALSE(CBrokerServer::Instance().Running());
  EXPECT_TRUE(origin.WaitClosedByBroker());
  client.join();
  broker_ = plat::MakeComObject<CPlexoBroker>();
  ASSERT_EQ(broker_->StartBroker(nullptr, nullptr, nullptr), S_OK);
}

TEST(BrokerHost, LocalHostAddress) {
  char name[256] = {};
  char address[16] = {};
  EXPECT_EQ(GetLocalHostAddress(name, sizeof name, nullptr), 0);
  char expected[256] = {};
  gethostname(expected, sizeof expected);
  EXPECT_STREQ(name, expected);
  int n = GetLocalHostAddress(name, sizeof name, address);
  EXPECT_EQ(n, static_cast<int>(std::strlen(address)));
  if (n > 0) {
    in_addr parsed{};
    EXPECT_EQ(inet_pton(AF_INET, address, &parsed), 1);
  }
}

}  // namespace
