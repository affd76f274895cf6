// The content filter of form documents, driven as a download host drives it: a fake incoming
// protocol hands out the document's bytes, a recording sink hears the content types, and the
// test reads what the filter hands on. Also the conversion verdict and the filter
// converter's output encodings.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/sys/thread.h"
#include "runtime/convert/plexo_filter.h"
#include "runtime/convert/tests/convert_fixture.h"
#include "runtime/convert/tests/nested_table.h"
#include "runtime/convert/zstream.h"
#include "testing/loopback_server.h"
#include "testing/prompt_capture.h"

namespace {

using convert_test::Table;
using convert_test::Utf8;

// Hands out the bytes in pieces; an empty piece answers E_PENDING once.
class FakeProtocol : public plat::ComObject<IInternetProtocol> {
 public:
  std::deque<std::string> pieces;
  std::string current;
  int terminated = 0;
  std::vector<ULONG> asked;

  HRESULT Start(LPCWSTR, IInternetProtocolSink*, IInternetBindInfo*, DWORD, void*) override {
    return S_OK;
  }
  HRESULT Continue(PROTOCOLDATA*) override { return S_OK; }
  HRESULT Abort(HRESULT, DWORD) override { return S_OK; }
  HRESULT Terminate(DWORD) override {
    ++terminated;
    return S_OK;
  }
  HRESULT Suspend() override { return E_NOTIMPL; }
  HRESULT Resume() override { return E_NOTIMPL; }
  HRESULT Read(void* buffer, ULONG size, ULONG* count) override {
    asked.push_back(size);
    *count = 0;
    if (current.empty()) {
      if (pieces.empty()) return S_FALSE;
      current = pieces.front();
      pieces.pop_front();
      if (current.empty()) return E_PENDING;
    }
    ULONG n = static_cast<ULONG>(std::min<size_t>(size, current.size()));
    std::memcpy(buffer, current.data(), n);
    current.erase(0, n);
    *count = n;
    return S_OK;
  }
  HRESULT Seek(int64_t, DWORD, uint64_t*) override { return E_NOTIMPL; }
  HRESULT LockRequest(DWORD) override { return S_OK; }
  HRESULT UnlockRequest() override { return S_OK; }
};

class RecordingSink : public plat::ComObject<IInternetProtocolSink> {
 public:
  std::vector<std::u16string> types;
  HRESULT Switch(PROTOCOLDATA*) override { return S_OK; }
  HRESULT ReportProgress(ULONG status, LPCWSTR text) override {
    if (status == BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE) types.emplace_back(text ? text : u"");
    return S_OK;
  }
  HRESULT ReportData(DWORD, ULONG, ULONG) override { return S_OK; }
  HRESULT ReportResult(HRESULT, DWORD, LPCWSTR) override { return S_OK; }
};

class FakeBindInfo : public plat::ComObject<IInternetBindInfo> {
 public:
  std::u16string url;
  HRESULT GetBindString(ULONG kind, LPWSTR* strings, ULONG count, ULONG* fetched) override {
    *fetched = 0;
    if (kind != BINDSTRING_URL || count < 1) return E_INVALIDARG;
    strings[0] = static_cast<LPWSTR>(CoTaskMemAlloc((url.size() + 1) * sizeof(WCHAR)));
    std::memcpy(strings[0], url.c_str(), (url.size() + 1) * sizeof(WCHAR));
    *fetched = 1;
    return S_OK;
  }
};

const char kTable[] =
    "define = ( PLEXO_PREFIX = \"[P]\", PLEXO_SUFFIX = \"[S]\","
    "  UNICODE_PAGE = \"@/Decode[$componentset == 'unicode', 1, 0]\" ),"
    "description = ( box = ( start = ( text = (\"<div>\") ), end = ( text = (\"</div>\") ) ) ),";

std::u16string Marked(std::u16string url) {
  return url + u"?a=1&_CurrentThreadID=Thread" + plat::HexText(GetCurrentThreadId());
}

// Installs a process-wide table and registry for one test.
class FilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPlexoFilterProcessState();
    plat::web::GetNavigationState().Reset();
    saved_table_ = GetGlobalPlexMapTree();
    saved_registry_ = GetSharedRegistry();
    SetGlobalPlexMapTree(table_.table.Tree());
    auto registry = std::make_shared<CPathTree>();
    PathTreeNode* root = nullptr;
    registry->CreateNode(nullptr, u"ROOT", 10, &root);
    SetSharedRegistry(registry);
  }
  void TearDown() override {
    SetGlobalPlexMapTree(saved_table_);
    SetSharedRegistry(saved_registry_);
    ResetPlexoFilterProcessState();
    plat::web::GetNavigationState().Reset();
  }

  struct Result {
    HRESULT start = E_FAIL;
    std::string bytes;
    std::vector<std::u16string> types;
    bool passed = false;
    bool fallen_back = false;
  };

  // Runs one download through a new filter, reading with the given buffer size.
  // Past `stop_after` bytes of output the reader leaves: it aborts the filter.
  Result Filter(std::u16string url, std::deque<std::string> pieces, const char16_t* type,
                ULONG read_size = 1000, DWORD flags = PI_FILTER_MODE,
                size_t stop_after = SIZE_MAX) {
    Result result;
    auto protocol = plat::MakeComObject<FakeProtocol>();
    protocol->pieces = std::move(pieces);
    auto sink = plat::MakeComObject<RecordingSink>();
    auto bind = plat::MakeComObject<FakeBindInfo>();
    bind->url = std::move(url);
    auto filter = plat::MakeComObject<CPlexoFilter>();
    filter->SetPendingPause(0);
    PROTOCOLFILTERDATA data{sizeof(PROTOCOLFILTERDATA), nullptr, protocol.get(), nullptr, 0};
    result.start = filter->Start(type, sink.get(), bind.get(), flags, &data);
    if (result.start != S_OK) return result;
    std::vector<char> buffer(read_size);
    for (int guard = 0; guard < 100000; ++guard) {
      ULONG count = 0;
      HRESULT hr = filter->Read(buffer.data(), read_size, &count);
      result.bytes.append(buffer.data(), count);
      if (hr == S_FALSE || (FAILED(hr) && hr != E_PENDING)) break;
      if (result.bytes.size() > stop_after) {
        filter->Abort(E_ABORT, 0);
        break;
      }
    }
    result.passed = filter->PassingThrough();
    result.fallen_back = filter->FallenBack();
    filter->Terminate(0);
    EXPECT_EQ(protocol->terminated, 1);
    result.types = sink->types;
    return result;
  }

  Table table_{kTable};
  std::shared_ptr<CPathTree> saved_table_;
  std::shared_ptr<CPathTree> saved_registry_;
};

const char kDocument[] = "<?xml version=\"1.0\"?><plexo><box>a</box>b</plexo>";

TEST_F(FilterTest, VerdictTable) {
  const DWORD me = GetCurrentThreadId();
  const std::u16string marker = u"&_currentthreadid=THREAD" + plat::HexText(me);
  struct Case {
    const char* name;
    std::u16string url;
    int major;
    long navigations;
    bool verdict;
  };
  const Case kCases[] = {
      {"marker of this thread", Marked(u"http://h/a.pxm"), 9, 0, true},
      {"marker, case ignored", u"http://h/b.pxm?x=1" + marker, 9, 0, true},
      {"marker of another thread", u"http://h/c.pxm?_CurrentThreadID=Thread1", 9, 0, false},
      {"old browser, file URL, marker ignored", Marked(u"file:///d/a.pxm"), 6, 0, false},
      {"old browser, file URL, frame navigating", u"file:///d/b.pxm", 6, 1, true},
      {"old browser, http URL, marker", Marked(u"http://h/d.pxm"), 6, 0, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ResetPlexoFilterProcessState();
    plat::web::GetNavigationState().Reset();
    if (c.navigations) plat::web::GetNavigationState().Begin(me);
    EXPECT_EQ(PlexoFilterVerdict(c.url, c.major, me), c.verdict);
  }
  // The same URL without the marker: passed through four times in a row, converted the fifth.
  ResetPlexoFilterProcessState();
  plat::web::GetNavigationState().Reset();
  const std::u16string same = u"http://h/same.pxm";
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(PlexoFilterVerdict(same, 9, me)) << i;
  EXPECT_TRUE(PlexoFilterVerdict(same, 9, me));
  EXPECT_FALSE(PlexoFilterVerdict(same, 9, me));  // the count starts again
  // Another URL in between restarts the count.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(PlexoFilterVerdict(same, 9, me));
  EXPECT_FALSE(PlexoFilterVerdict(u"http://h/other.pxm", 9, me));
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(PlexoFilterVerdict(same, 9, me)) << i;
  EXPECT_TRUE(PlexoFilterVerdict(same, 9, me));
}

TEST_F(FilterTest, MarkedDownloadIsConvertedAsItArrives) {
  Result r =
      Filter(Marked(u"http://h/a.pxm"),
             {"<?xml version=\"1.0\"?><plexo><bo", "x>a</bo", "x>b</plexo>"}, kFormDocumentMime);
  ASSERT_EQ(r.start, S_OK);
  EXPECT_FALSE(r.passed);
  EXPECT_EQ(r.bytes, "[P]<div>a</div>b[S]");
  ASSERT_FALSE(r.types.empty());
  EXPECT_EQ(r.types[0], u"text/html");
}

TEST_F(FilterTest, UnmarkedDownloadPassesUnchanged) {
  Result r = Filter(u"http://h/a.pxm", {kDocument}, kFormDocumentMime);
  EXPECT_TRUE(r.passed);
  EXPECT_EQ(r.bytes, kDocument);
  EXPECT_TRUE(r.types.empty());
}

TEST_F(FilterTest, WithoutTableOrRegistryEverythingPasses) {
  SetGlobalPlexMapTree(nullptr);
  Result r = Filter(Marked(u"http://h/a.pxm"), {kDocument}, kFormDocumentMime);
  EXPECT_TRUE(r.passed);
  EXPECT_EQ(r.bytes, kDocument);
}

TEST_F(FilterTest, CompressedDownloadIsInflatedFirst) {
  CZStream deflater;
  ASSERT_EQ(deflater.InitDeflate(kZChunkSize), 1);
  std::string compressed;
  int length = static_cast<int>(std::strlen(kDocument));
  if (const BYTE* out = deflater.Deflate(kDocument, &length)) {
    compressed.append(reinterpret_cast<const char*>(out), static_cast<size_t>(length));
  }
  uint32_t total = 0;
  if (const BYTE* out = deflater.Finish(&length, &total)) {
    compressed.append(reinterpret_cast<const char*>(out), static_cast<size_t>(length));
  }
  std::deque<std::string> pieces;
  for (size_t at = 0; at < compressed.size(); at += 5) pieces.push_back(compressed.substr(at, 5));
  Result r = Filter(Marked(u"http://h/a.pxd"), pieces, kCompressedDocumentMime);
  EXPECT_EQ(r.bytes, "[P]<div>a</div>b[S]");
}

TEST_F(FilterTest, DamagedCompressedDownloadFailsWithTheStreamError) {
  testkit::PromptCapture prompts;
  Result r = Filter(Marked(u"http://h/a.pxd"), {std::string("\xFF\xFF\xFF\xFF", 4)},
                    kCompressedDocumentMime);
  EXPECT_EQ(r.bytes, "");
  ASSERT_EQ(prompts.Count(), 1u);
  EXPECT_EQ(prompts.Records()[0].caption, u"Plexo");
}

TEST_F(FilterTest, RefusedDocumentFallsBackToRawXml) {
  testkit::PromptCapture prompts;
  const std::string head = "<?xml version=\"1.0\"?><plexo><box>a</box>";
  const std::string bad = "<oops></plexo>";
  const std::string rest = "tail bytes";
  Result r = Filter(Marked(u"http://h/bad.pxm"), {head, bad, rest}, kFormDocumentMime);
  EXPECT_TRUE(r.fallen_back);
  // What was converted before the failure, then the refused piece and the rest unchanged.
  EXPECT_EQ(r.bytes, "[P]<div>a</div>" + bad + rest);
  ASSERT_GE(r.types.size(), 2u);
  EXPECT_EQ(r.types[0], u"text/html");
  EXPECT_EQ(r.types.back(), u"text/xml");
  ASSERT_EQ(prompts.Count(), 1u);
  EXPECT_EQ(prompts.Records()[0].caption, u"Plexo");
  EXPECT_NE(Utf8(prompts.Records()[0].text).find("XML Page : " + Utf8(Marked(u"http://h/bad.pxm"))),
            std::string::npos);
}

// A reader that leaves before the end (a page over its bound) aborts the filter: what was
// not read is no fault of the document, so no final parse blames the cut on it. Read to its
// end, the same cut document is told as broken.
TEST_F(FilterTest, AnAbortedConversionGetsNoFinalParse) {
  std::string cut = "<?xml version=\"1.0\"?><plexo>";
  for (int i = 0; i < 3000; ++i) cut += "<box>item " + std::to_string(i) + "</box>";
  {
    testkit::PromptCapture prompts;
    Result r =
        Filter(Marked(u"http://h/cut.pxm"), {cut}, kFormDocumentMime, 1000, PI_FILTER_MODE, 2000);
    EXPECT_GT(r.bytes.size(), 2000u);
    EXPECT_EQ(prompts.Count(), 0u);
  }
  testkit::PromptCapture prompts;
  Filter(Marked(u"http://h/cut.pxm"), {cut}, kFormDocumentMime);
  EXPECT_EQ(prompts.Count(), 1u);
}

TEST_F(FilterTest, CallerBufferSizesAndPendingReads) {
  std::string big = "<?xml version=\"1.0\"?><plexo>";
  for (int i = 0; i < 3000; ++i) big += "<box>item " + std::to_string(i) + "</box>";
  big += "</plexo>";
  std::string expected = "[P]";
  for (int i = 0; i < 3000; ++i) expected += "<div>item " + std::to_string(i) + "</div>";
  expected += "[S]";
  for (ULONG size : {1u, 7u, 16384u, 100000u}) {
    SCOPED_TRACE(size);
    std::deque<std::string> pieces;
    for (size_t at = 0; at < big.size(); at += 20000) {
      pieces.push_back("");  // the protocol has nothing yet
      pieces.push_back(big.substr(at, 20000));
    }
    Result r = Filter(Marked(u"http://h/big.pxm"), pieces, kFormDocumentMime, size);
    EXPECT_TRUE(r.bytes == expected) << r.bytes.size() << " bytes of " << expected.size();
  }
  // A fallen-back download larger than the caller's buffer loses nothing either.
  testkit::PromptCapture prompts;
  const std::string raw = "<a></b>" + std::string(50000, 'z');
  Result r = Filter(Marked(u"http://h/x.pxm"), {raw}, kFormDocumentMime, 100);
  EXPECT_TRUE(r.bytes == raw) << r.bytes.substr(0, 200);
}

TEST_F(FilterTest, StartNeedsFilterModeAndTerminateEndsTheNavigation) {
  Result r = Filter(Marked(u"http://h/a.pxm"), {kDocument}, kFormDocumentMime, 100, 0);
  EXPECT_EQ(r.start, E_INVALIDARG);
  plat::web::GetNavigationState().Begin(GetCurrentThreadId());
  Filter(Marked(u"http://h/a.pxm"), {kDocument}, kFormDocumentMime);
  EXPECT_EQ(plat::web::GetNavigationState().Counter(), 0);
  EXPECT_EQ(plat::web::GetNavigationState().Thread(), 0u);
}

// The filter converter's own writer: a unicode page goes out as UTF-8 with EF BB BF when the
// document was narrow, as UTF-16LE with FF FE when it was UTF-16; any other page in the
// ANSI code page without a mark.
TEST_F(FilterTest, OutputEncodingsAndByteOrderMarks) {
  const std::u16string text = u"<plexo componentset=\"unicode\"><box>\uD55C</box></plexo>";
  std::string utf16 = "\xFF\xFE";
  for (char16_t c : text) {
    utf16.push_back(static_cast<char>(c & 0xFF));
    utf16.push_back(static_cast<char>(c >> 8));
  }
  const std::string utf8 = "\xEF\xBB\xBF" + Utf8(text);
  const std::u16string page = u"[P]<div>\uD55C</div>[S]";
  std::string page16 = "\xFF\xFE";
  for (char16_t c : page) {
    page16.push_back(static_cast<char>(c & 0xFF));
    page16.push_back(static_cast<char>(c >> 8));
  }
  EXPECT_EQ(Filter(Marked(u"http://h/8.pxm"), {utf8}, kFormDocumentMime).bytes,
            "\xEF\xBB\xBF" + Utf8(page));
  EXPECT_EQ(Filter(Marked(u"http://h/16.pxm"), {utf16}, kFormDocumentMime).bytes, page16);
  // Not a unicode page: the ANSI code page (949 by default: U+D55C is B7 AE... in EUC-KR).
  const std::string ansi = "\xEF\xBB\xBF<plexo><box>\xED\x95\x9C</box></plexo>";
  EXPECT_EQ(Filter(Marked(u"http://h/a.pxm"), {ansi}, kFormDocumentMime).bytes,
            "[P]<div>" + plat::text::FromUtf16(u"\uD55C", CP_ACP) + "</div>[S]");
}

TEST(FilterNested, NestedDocumentCutShortIsLeftOut) {
  Table t(kNestedTable);
  const std::string nested = "<plexo><item>a</item></plexo>";
  for (bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut" : "whole");
    testkit::LoopbackServer origin;
    origin.AddReply("HTTP/1.1 200 OK\r\nContent-Length: " +
                    std::to_string(nested.size() + (cut ? 10 : 0)) +
                    "\r\nConnection: close\r\n\r\n" + nested);
    CFilterConverter filter;
    filter.SetQuiet(true);
    const std::u16string page = plat::text::ToUtf16(origin.Url("/page.pxm"), CP_UTF8);
    ASSERT_EQ(filter.Begin(t.tree(), nullptr, page, nullptr, nullptr, nullptr), 0);
    const std::string doc = "<plexo><part src=\"in.xml\"/></plexo>";
    ASSERT_EQ(filter.Write(doc.data(), static_cast<int>(doc.size())), 1);
    ASSERT_EQ(filter.End(), S_OK);
    std::string out(4096, '\0');
    out.resize(static_cast<size_t>(filter.Read(out.data(), static_cast<int>(out.size()))));
    EXPECT_EQ(out.find("<item>") != std::string::npos, !cut) << out;
    EXPECT_NE(out.find("<part xmlsrc=\"in.xml\">"), std::string::npos) << out;
  }
}

}  // namespace
