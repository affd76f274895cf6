// The text area on a page: the download decoding table, the download's events (async, sync,
// empty, start failure, loader failure, undecodable bytes, a replaced loader), Src's limit,
// change tracking and the bag, GetBuffer, the context menu, the wheel, plain-text paste and
// SyncData.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/reply_encoding.h"
#include "inputctl/textarea/text_area_control.h"
#include "inputctl/textarea/text_decode.h"
#include "platform/com/bstr.h"
#include "platform/com/property_bag.h"
#include "platform/sys/message_loop.h"
#include "platform/text/code_page.h"
#include "platform/web/html_page.h"
#include "platform/win/clipboard.h"
#include "platform/win/controls.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/rich_edit.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window.h"
#include "platform/win/window_tree.h"
#include "testing/loopback_server.h"
#include "testing/prompt_capture.h"
#include "testing/script_sink.h"

namespace {

using plat::CComBSTR;
using plat::CComPtr;
using plat::CComVariant;
using plat::web::Element;

TEST(TextDecodeTest, Table) {
  struct Case {
    std::string_view encoding, bom;  // the reply's headers; "" none
    std::string_view body;
    std::optional<std::u16string> text;
  };
  const Case kCases[] = {
      {"UTF-8", "",
       "\xEF\xBB\xBF"
       "ab\xEA\xB0\x80",
       u"ab\uAC00"},
      {"UTF-8", "", "ab", u"ab"},
      {"UTF-16", "FFFE",
       std::string_view("\xFF\xFE"
                        "a\0b\0",
                        6),
       u"ab"},
      {"UTF-16", "FFFE", std::string_view("a\0b\0", 4), u"ab"},
      {"UTF-16", "FEFF", std::string_view("\xFE\xFF\0a\0b", 6), u"ab"},
      {"UTF-7", "", "+AEEAQg-", u"AB"},
      // Unknown encodings read in the ANSI code page (949 by default).
      {"latin", "", "\xB0\xA1", u"\uAC00"},
      {"", "", "x", u"x"},
      // Bytes that do not decode fail the download.
      {"UTF-8", "", "a\xFF", std::nullopt},
      {"UTF-16", "FFFE", std::string_view("a\0b", 3), std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.encoding) + "/" + std::string(c.bom));
    LONG encoding = c.encoding.empty() ? kTextEncodingUnknown : ReplyCodePage(c.encoding, c.bom);
    EXPECT_EQ(DecodeDownloadText(c.body, encoding), c.text);
  }
}

// The one-pass UTF-8 reader against the platform's strict conversion, at the edges of
// well-formed UTF-8.
TEST(TextDecodeTest, Utf8EdgesAgreeWithThePlatform) {
  const std::string_view kBodies[] = {
      "",
      "abc",
      "abcdefghijklmnopq\xC3\xA9",
      "\xC2\x80",
      "\xDF\xBF",
      "\xE0\xA0\x80",
      "\xEF\xBF\xBF",
      "\xF0\x90\x80\x80",
      "\xF4\x8F\xBF\xBF",
      // Ill-formed: overlong, surrogate, past U+10FFFF, cut, a lone trail byte.
      "\xC0\x80",
      "\xC1\xBF",
      "\xE0\x9F\xBF",
      "\xED\xA0\x80",
      "\xF0\x8F\xBF\xBF",
      "\xF4\x90\x80\x80",
      "\xF5\x80\x80\x80",
      "\xE2\x82",
      "abcdefgh\xF0\x90\x80",
      "\x80",
      "12345678\xC3(",
  };
  for (std::string_view body : kBodies) {
    SCOPED_TRACE(std::string(body));
    std::optional<std::u16string> platform;
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, body.data(),
                                      static_cast<int>(body.size()), nullptr, 0);
    if (body.empty()) {
      platform = std::u16string();
    } else if (n > 0) {
      std::u16string out(static_cast<size_t>(n), u'\0');
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, body.data(), static_cast<int>(body.size()),
                          out.data(), n);
      platform = out;
    }
    EXPECT_EQ(DecodeUtf8Strict(body), platform);
  }
  EXPECT_EQ(DecodeUtf8Strict("\xF0\x9F\x98\x80"), std::u16string(u"\U0001F600"));
}

// The piece-by-piece reader gives what the whole-body reader gives, wherever the pieces are
// cut, and gives back the very bytes it read when a body proves not to be UTF-8.
TEST(TextDecodeTest, Utf8StreamAgreesWhereverThePiecesAreCut) {
  const std::string_view kBodies[] = {
      "",
      "ab\xEA\xB0\x80"
      "cd",
      "\xEF\xBB\xBF"
      "x\xC3\xA9",
      "\xEF\xBB\xBF",
      "\xEF\xBB\xBF\xEF\xBB\xBF",
      "\xEF\xBB",
      "\xF0\x9F\x98\x80"
      "0123456789\xC3\xA9",
      // Ill-formed: a lead without its trail, a surrogate, a lone trail, a cut at the end.
      "abc\xE0\x41\x42"
      "def",
      "\xED\xA0\x80",
      "ab\x80",
      "12345678\xF0\x90\x80",
  };
  for (std::string_view body : kBodies) {
    const std::optional<std::u16string> whole = DecodeDownloadText(body, CP_UTF8);
    for (size_t a = 0; a <= body.size(); ++a) {
      for (size_t b = a; b <= body.size(); ++b) {
        SCOPED_TRACE(std::string(body) + " cut at " + std::to_string(a) + "," + std::to_string(b));
        std::u16string out = u"stale";
        Utf8StreamDecoder stream;
        stream.Start(&out);
        bool ok = true;
        std::string unread;
        for (std::string_view piece : {body.substr(0, a), body.substr(a, b - a), body.substr(b)}) {
          size_t taken = 0;
          if (!ok) {
            unread += piece;
          } else if (!stream.Append(piece, &taken)) {
            ok = false;
            unread += piece.substr(taken);
          }
        }
        ok = ok && stream.Complete();
        EXPECT_EQ(ok, whole.has_value());
        if (whole && ok) {
          EXPECT_EQ(out, *whole);
        }
        EXPECT_EQ(stream.TakenBytes() + unread, body);
      }
    }
  }
}

// A download the test drives: it records its request and tells the control what the test
// says. A synchronous one tells everything inside Start.
struct FakeDownloads {
  struct Download : CTextDownload {
    FakeDownloads* owner;
    ITextDownloadSink* sink = nullptr;
    TextDownloadRequest request;
    bool aborted = false;
    explicit Download(FakeDownloads* o) : owner(o) {}
    HRESULT Start(const TextDownloadRequest& r, ITextDownloadSink* s) override {
      request = r;
      sink = s;
      owner->started.push_back(this);
      if (FAILED(owner->start_result)) return owner->start_result;
      if (owner->sync_body) {
        if (owner->encoding) sink->OnDownloadEncoding(this, *owner->encoding);
        if (!owner->sync_body->empty()) sink->OnDownloadChunk(this, *owner->sync_body);
        sink->OnDownloadEnd(this);
      }
      return S_OK;
    }
    void Abort() override { aborted = true; }
  };
  HRESULT start_result = S_OK;
  std::optional<std::string> sync_body;
  std::optional<LONG> encoding;
  std::vector<Download*> started;
  TextDownloadFactory Factory() {
    return [this] { return std::make_unique<Download>(this); };
  }
};

class TextAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterLuTextAreaU(), S_OK);
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"TextAreaTestParent";
    RegisterClassExW(&wc);
    parent_ = CreateWindowExW(0, u"TextAreaTestParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                              nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    plat::web::ClosePage(&page_);
    DestroyWindow(parent_);
    plat::win::PumpPending();
  }

  CLuTextAreaU* Make(std::vector<std::pair<std::u16string, std::u16string>> params = {},
                     bool activate = true, RECT place = {0, 0, 200, 60}) {
    Element& e = page_.AddElement(u"OBJECT", {{u"id", u"txt"}});
    ctl_ = plat::MakeComObject<CLuTextAreaU>();
    ctl_->SetDownloadFactory(downloads_.Factory());
    e.SetObject(static_cast<ITextAreaU*>(ctl_.get()));
    e.Site().SetAmbientCodePage(949);
    ctl_->SetClientSite(&e.Site());
    sink_ = plat::MakeComObject<testkit::RecordingScriptSink>(DIID__ITextAreaUEvents);
    CComPtr<IConnectionPoint> point;
    ctl_->FindConnectionPoint(DIID__ITextAreaUEvents, &point);
    DWORD cookie = 0;
    point->Advise(static_cast<IDispatch*>(sink_.get()), &cookie);
    auto bag = plat::MakeComObject<plat::PropertyBag>();
    for (auto& [name, value] : params) bag->Set(name, CComVariant(std::u16string_view(value)));
    EXPECT_EQ(static_cast<IPersistPropertyBag*>(ctl_.get())->Load(bag.get(), nullptr), S_OK);
    if (activate) {
      EXPECT_EQ(ctl_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent_, &place), S_OK);
      plat::win::PumpPending();
    }
    return ctl_.get();
  }
  std::u16string Text() {
    CComBSTR t;
    ctl_->get_Text(&t);
    return std::u16string(plat::BstrView(t));
  }
  bool Modified() {
    VARIANT_BOOL m = 0;
    ctl_->get_Modified(&m);
    return m != 0;
  }
  LONG ErrorCode() {
    LONG code = 0;
    ctl_->get_ErrorCode(&code);
    return code;
  }
  std::vector<DISPID> Events() { return sink_->ids(); }

  plat::web::Document page_;
  HWND parent_ = nullptr;
  FakeDownloads downloads_;
  CComPtr<CLuTextAreaU> ctl_;
  CComPtr<testkit::RecordingScriptSink> sink_;
};

TEST_F(TextAreaTest, AsyncDownloadEventsAndDecoding) {
  Make({{u"Src", u"notes.txt"}, {u"SyncLoad", u"false"}});
  ASSERT_EQ(downloads_.started.size(), 1u);
  auto* d = downloads_.started[0];
  EXPECT_EQ(d->request.url, u"notes.txt");
  EXPECT_TRUE(d->request.check_origin);
  EXPECT_TRUE(d->request.bind_flags & BINDF_ASYNCHRONOUS);
  EXPECT_TRUE(d->request.bind_flags & BINDF_PRAGMA_NO_CACHE);
  d->sink->OnDownloadEncoding(d, CP_UTF16LE);
  // A stated length is a hint: one far past what comes reserves a bounded room only.
  d->sink->OnDownloadLength(d, uint64_t{1} << 50);
  d->sink->OnDownloadChunk(d, std::string_view("\xFF\xFE"
                                               "a\0",
                                               4));
  d->sink->OnDownloadChunk(d, std::string_view("b\0", 2));
  d->sink->OnDownloadEnd(d);
  EXPECT_EQ(Text(), u"ab");
  EXPECT_FALSE(Modified());
  ASSERT_EQ(Events(),
            (std::vector<DISPID>{DISPID_TEXTEVT_OnDownCompleted, DISPID_TEXTEVT_OnLoadCompleted}));
  EXPECT_EQ(sink_->calls()[0].args[0].lVal, 7);  // bytes received + 1
  // ApplyUTF8 wins over the headers; an empty body shows "" and reports 0.
  sink_->Clear();
  ctl_->put_ApplyUTF8(VARIANT_TRUE);
  ctl_->Reset();
  d = downloads_.started.back();
  d->sink->OnDownloadEncoding(d, CP_UTF16LE);
  d->sink->OnDownloadChunk(d, "\xEA\xB0\x80");
  d->sink->OnDownloadEnd(d);
  EXPECT_EQ(Text(), u"\uAC00");
  ctl_->Reset();
  d = downloads_.started.back();
  sink_->Clear();
  d->sink->OnDownloadEnd(d);
  EXPECT_EQ(Text(), u"");
  EXPECT_EQ(Events(),
            (std::vector<DISPID>{DISPID_TEXTEVT_OnDownCompleted, DISPID_TEXTEVT_OnLoadCompleted}));
  EXPECT_EQ(sink_->calls()[0].args[0].lVal, 0);
  // A new Reset replaces the loader; the old one is no longer heard.
  ctl_->Reset();
  auto* old = downloads_.started.back();
  ctl_->Reset();
  EXPECT_TRUE(old->aborted);
  sink_->Clear();
  old->sink->OnDownloadChunk(old, "zz");
  old->sink->OnDownloadEnd(old);
  EXPECT_TRUE(Events().empty());
}

// A UTF-8 body is read as its chunks arrive, whatever cuts them; a later download of a
// shorter text replaces it whole, and the loaded text is what an edit is told from. Should
// the encoding a body is read in change before its end, its bytes are read again as received.
TEST_F(TextAreaTest, BodyReadAsItArrives) {
  Make({{u"Src", u"notes.txt"}, {u"SyncLoad", u"false"}});
  auto load = [&](std::initializer_list<std::string_view> pieces) {
    auto* d = downloads_.started.back();
    d->sink->OnDownloadEncoding(d, CP_UTF8);
    d->sink->OnDownloadLength(d, 8);
    for (std::string_view piece : pieces) d->sink->OnDownloadChunk(d, piece);
    sink_->Clear();
    d->sink->OnDownloadEnd(d);
  };
  load({"\xEF\xBB",
        "\xBF"
        "a\xEA",
        "\xB0",
        "\x80"
        "bc"});
  EXPECT_EQ(Text(), u"a\uAC00bc");
  ASSERT_EQ(Events(),
            (std::vector<DISPID>{DISPID_TEXTEVT_OnDownCompleted, DISPID_TEXTEVT_OnLoadCompleted}));
  EXPECT_EQ(sink_->calls()[0].args[0].lVal, 10);  // bytes received + 1
  ctl_->Reset();
  load({"x", "y"});
  EXPECT_EQ(Text(), u"xy");
  // Typing "y" over the selected "y" leaves the loaded text: not modified.
  SetFocus(ctl_->EditWindow());
  SendMessageW(ctl_->EditWindow(), EM_SETSEL, 1, 2);
  plat::win::TypeText(u"y");
  plat::win::PumpPending();
  EXPECT_EQ(Text(), u"xy");
  EXPECT_FALSE(Modified());
  // ApplyUTF8 reads the body as UTF-8 as it comes; turned off before the end, the headers'
  // UTF-16 reads the bytes received, whether or not they were UTF-8.
  const std::string_view kUtf16Bodies[] = {std::string_view("a\0b\0", 4),
                                           std::string_view("\xFF\xFE"
                                                            "a\0b\0",
                                                            6)};
  for (std::string_view body : kUtf16Bodies) {
    SCOPED_TRACE(body.size());
    ctl_->put_ApplyUTF8(VARIANT_TRUE);
    ctl_->Reset();
    auto* d = downloads_.started.back();
    d->sink->OnDownloadEncoding(d, CP_UTF16LE);
    d->sink->OnDownloadChunk(d, body.substr(0, 3));
    ctl_->put_ApplyUTF8(VARIANT_FALSE);
    d->sink->OnDownloadChunk(d, body.substr(3));
    d->sink->OnDownloadEnd(d);
    EXPECT_EQ(Text(), u"ab");
  }
}

TEST_F(TextAreaTest, SyncDownloadRunsInsideReset) {
  downloads_.sync_body = "abc";
  Make({{u"Src", u"a.txt"}});
  EXPECT_EQ(Text(), u"abc");
  EXPECT_FALSE(Modified());
  EXPECT_FALSE(downloads_.started[0]->request.bind_flags & BINDF_ASYNCHRONOUS);
  EXPECT_EQ(Events(),
            (std::vector<DISPID>{DISPID_TEXTEVT_OnDownCompleted, DISPID_TEXTEVT_OnLoadCompleted}));
  EXPECT_EQ(GetCapture(), nullptr);
  // UTF-16 big-endian is decoded too; bytes that do not decode fail and show nothing old.
  downloads_.encoding = CP_UTF16BE;
  downloads_.sync_body = std::string("\0x", 2);
  ctl_->Reset();
  EXPECT_EQ(Text(), u"x");
  downloads_.encoding = CP_UTF8;
  downloads_.sync_body = "\xC3";
  sink_->Clear();
  ctl_->Reset();
  EXPECT_EQ(Events(),
            (std::vector<DISPID>{DISPID_TEXTEVT_OnDownCompleted, DISPID_TEXTEVT_OnDownFailed}));
  EXPECT_EQ(Text(), u"");
  CComBSTR src;
  ctl_->get_Src(&src);
  EXPECT_EQ(SysStringLen(src), 0u);
}

TEST_F(TextAreaTest, StartAndLoaderFailures) {
  Make({{u"SyncLoad", u"false"}});
  downloads_.start_result = E_FAIL;
  ctl_->put_Src(CComBSTR(u"http://x/a.txt"));
  EXPECT_EQ(ErrorCode(), kTextErrorDownStart);
  CComBSTR msg;
  ctl_->get_ErrorMsg(&msg);
  std::u16string text(plat::BstrView(msg));
  EXPECT_EQ(text.substr(0, 13), u"[TEXT-50055] ");
  EXPECT_EQ(text.substr(text.size() - 15), u"\nhttp://x/a.txt");
  EXPECT_EQ(Events(), (std::vector<DISPID>{DISPID_TEXTEVT_OnError, DISPID_TEXTEVT_OnDownFailed}));
  // A loader failure: OnDownCompleted(0), OnDownFailed, Src cleared; its end clears the text
  // without OnLoadCompleted.
  downloads_.start_result = S_OK;
  ctl_->put_Text(CComBSTR(u"old"));
  sink_->Clear();
  ctl_->Reset();
  auto* d = downloads_.started.back();
  d->sink->OnDownloadChunk(d, "abc");
  d->sink->OnDownloadFailure(d, u"STREAM read Error.");
  d->sink->OnDownloadEnd(d);
  EXPECT_EQ(Events(),
            (std::vector<DISPID>{DISPID_TEXTEVT_OnDownCompleted, DISPID_TEXTEVT_OnDownFailed}));
  EXPECT_EQ(sink_->calls()[0].args[0].lVal, 0);
  EXPECT_EQ(Text(), u"");
  EXPECT_EQ(ErrorCode(), kTextErrorDownStart);  // the loader's message is no error
}

TEST_F(TextAreaTest, EnableFromThePageTakesEffectWithTheWindow) {
  Make({{u"Enable", u"false"}});
  VARIANT_BOOL enable = VARIANT_TRUE;
  ctl_->get_Enable(&enable);
  EXPECT_EQ(enable, VARIANT_FALSE);
  EXPECT_FALSE(IsWindowEnabled(ctl_->EditWindow()));
}

TEST_F(TextAreaTest, SrcLimit) {
  Make({}, false);
  testkit::PromptCapture prompts;
  ctl_->put_Src(CComBSTR(std::u16string(1800, u'a')));
  ctl_->put_Src(CComBSTR(std::u16string(1801, u'b')));
  EXPECT_EQ(prompts.Count(), 1u);
  EXPECT_EQ(prompts.Records()[0].caption, u"Src SizeOver");
  CComBSTR src;
  ctl_->get_Src(&src);
  EXPECT_EQ(SysStringLen(src), 1800u);
}

TEST_F(TextAreaTest, TypingTracksChangesAndBagSavesText) {
  Make();
  std::vector<DISPID> notices;
  SetFocus(ctl_->EditWindow());
  plat::win::TypeText(u"ab");
  plat::win::PumpPending();
  EXPECT_EQ(Text(), u"ab");
  EXPECT_TRUE(Modified());
  EXPECT_EQ(Events(), (std::vector<DISPID>{DISPID_TEXTEVT_OnChange, DISPID_TEXTEVT_OnChange}));
  ctl_->put_Text(CComBSTR(u"set"));
  EXPECT_FALSE(Modified());
  EXPECT_EQ(Text(), u"set");
  auto bag = plat::MakeComObject<plat::PropertyBag>();
  static_cast<IPersistPropertyBag*>(ctl_.get())->Save(bag.get(), TRUE, TRUE);
  ASSERT_EQ(bag->items().size(), 1u);
  EXPECT_EQ(bag->items()[0].first, u"Text");
  // Losing the focus stores the text and tells script.
  sink_->Clear();
  SetFocus(parent_);
  EXPECT_EQ(Events(), (std::vector<DISPID>{DISPID_TEXTEVT_OnKillFocus}));
  CComVariant sync;
  ASSERT_EQ(plat::DispatchCallByName(static_cast<ITextAreaU*>(ctl_.get()), u"SyncData",
                                     DISPATCH_PROPERTYGET, std::span<const VARIANT>{}, &sync),
            S_OK);
  EXPECT_EQ(sync.vt, VT_BOOL);
  EXPECT_EQ(sync.boolVal, VARIANT_TRUE);
}

TEST_F(TextAreaTest, GetBufferInTheDataCodePage) {
  Make({}, false);
  LONG size = -1;
  LPSTR bytes = reinterpret_cast<LPSTR>(1);
  ctl_->GetBuffer(&size, &bytes);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(bytes, nullptr);
  RECT r{0, 0, 200, 60};
  ctl_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent_, &r);
  ctl_->put_Text(CComBSTR(u"abc"));
  ctl_->GetBuffer(&size, &bytes);
  ASSERT_EQ(size, 4);
  EXPECT_EQ(std::string(bytes, 4), std::string("abc\0", 4));
  CoTaskMemFree(bytes);
  EXPECT_EQ(ErrorCode(), 0);
  // A character 949 cannot hold: the bytes still go out, and script hears of it.
  ctl_->put_Text(CComBSTR(u"a\u0E01"));
  ctl_->GetBuffer(&size, &bytes);
  EXPECT_EQ(size, 3);
  CoTaskMemFree(bytes);
  EXPECT_EQ(ErrorCode(), kTextErrorUnmappable);
  EXPECT_EQ(Events().back(), DISPID_TEXTEVT_OnError);
}

TEST_F(TextAreaTest, ContextMenuWheelAndPlainPaste) {
  Make({{u"ApplyRTF", u"false"}});
  plat::win::SetClipboardText(u"", nullptr);
  OpenClipboard(nullptr);
  EmptyClipboard();
  CloseClipboard();
  SendMessageW(ctl_->EditWindow(), WM_RBUTTONDOWN, 0, MAKELPARAM(5, 5));
  const auto& menu = ctl_->LastMenu();
  ASSERT_EQ(menu.size(), 5u);
  for (const auto& item : menu) EXPECT_TRUE(item.grayed) << item.command;
  // Ctrl+V pastes the clipboard's plain text and is taken from the page.
  plat::win::SetClipboardText(u"pasted", nullptr);
  SetFocus(ctl_->EditWindow());
  MSG msg{ctl_->EditWindow(), WM_KEYDOWN, 'V', 0, 0, {}};
  plat::win::SetKeyDown(VK_CONTROL, true);
  EXPECT_EQ(ctl_->TranslateAccelerator(&msg), S_OK);
  plat::win::SetKeyDown(VK_CONTROL, false);
  EXPECT_EQ(Text(), u"pasted");
  SendMessageW(ctl_->EditWindow(), WM_RBUTTONDOWN, 0, MAKELPARAM(5, 5));
  EXPECT_FALSE(ctl_->LastMenu()[2].grayed);  // paste
  EXPECT_FALSE(ctl_->LastMenu()[4].grayed);  // select all
  EXPECT_TRUE(ctl_->LastMenu()[0].grayed);   // cut: no selection
  // Arrow keys stay with the rich edit.
  MSG left{ctl_->EditWindow(), WM_KEYDOWN, VK_LEFT, 0, 0, {}};
  EXPECT_EQ(ctl_->TranslateAccelerator(&left), S_FALSE);
  // The wheel: delta × setting / 120 lines.
  struct Case {
    int delta;
    UINT setting;
    int lines;
  };
  for (Case c : {Case{120, 3, 3}, Case{-240, 3, -6}, Case{120, 0, 0}, Case{60, 3, 1}}) {
    EXPECT_EQ(CLuTextAreaU::WheelLines(c.delta, c.setting), c.lines) << c.delta << " " << c.setting;
  }
  ctl_->put_Text(CComBSTR(u"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9"));
  SendMessageW(ctl_->EditWindow(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
  EXPECT_EQ(SendMessageW(ctl_->EditWindow(), EM_GETFIRSTVISIBLELINE, 0, 0), 3);
}

// The vertical bar as a person sees it: the rows of its track that the thumb covers, and
// whether its arrows are drawn black (something to scroll) rather than grey.
struct BarPicture {
  int track_top = 0;
  int track_bottom = 0;  // past the track's last row
  int thumb_top = -1;    // -1 when the track shows no thumb
  int thumb_bottom = -1;
  bool black_arrow = false;
};

BarPicture PictureOfBar(HWND parent, HWND edit) {
  // The edit sets its bar as it paints its lines; the bar is drawn again with its frame.
  plat::win::PaintWindowTree(parent);
  plat::win::PumpPending();
  RECT client;
  GetClientRect(edit, &client);
  POINT corner{client.right, client.top};
  MapWindowPoints(edit, parent, &corner, 1);
  const int arrow = GetSystemMetrics(SM_CYVSCROLL);
  const int middle = corner.x + GetSystemMetrics(SM_CXVSCROLL) / 2;
  BarPicture bar;
  bar.track_top = corner.y + arrow;
  bar.track_bottom = corner.y + client.bottom - arrow;
  HDC dc = plat::win::WindowSurface(parent)->CreateDC();
  for (int y = bar.track_top; y < bar.track_bottom; ++y) {
    if (GetPixel(dc, middle, y) == GetSysColor(COLOR_SCROLLBAR)) continue;
    if (bar.thumb_top < 0) bar.thumb_top = y;
    bar.thumb_bottom = y + 1;
  }
  for (int y = corner.y; y < bar.track_top; ++y) {
    for (int x = corner.x; x < corner.x + GetSystemMetrics(SM_CXVSCROLL); ++x)
      bar.black_arrow = bar.black_arrow || GetPixel(dc, x, y) == RGB(0, 0, 0);
  }
  DeleteDC(dc);
  return bar;
}

// The range is the text's lines: a text that fits shows the bar with grey arrows and no
// thumb; a longer one scrolls, by the caret or by pages, until its last line is at the bottom,
// where the thumb meets the end of the track.
TEST_F(TextAreaTest, ScrollBarRangeIsTheTextsLines) {
  Make({}, true, RECT{0, 0, 290, 118});
  HWND edit = ctl_->EditWindow();
  ctl_->put_Text(CComBSTR(u"one line"));
  BarPicture fits = PictureOfBar(parent_, edit);
  EXPECT_EQ(fits.thumb_top, -1) << "a thumb at " << fits.thumb_top << ".." << fits.thumb_bottom;
  EXPECT_FALSE(fits.black_arrow);

  std::u16string text;
  for (int i = 1; i <= 30; ++i)
    text += (i > 1 ? u"\r\n" : u"") + std::u16string(u"line ") +
            static_cast<char16_t>(u'A' + (i - 1) % 26);
  ctl_->put_Text(CComBSTR(text));
  SetFocus(edit);
  SendMessageW(edit, EM_SETSEL, text.size(), text.size());
  BarPicture end = PictureOfBar(parent_, edit);
  const LRESULT last_page = SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
  EXPECT_GT(last_page, 0);
  EXPECT_TRUE(end.black_arrow);
  EXPECT_GT(end.thumb_top, end.track_top);
  EXPECT_EQ(end.thumb_bottom, end.track_bottom);

  for (int i = 0; i < 10; ++i) SendMessageW(edit, WM_VSCROLL, SB_PAGEUP, 0);
  BarPicture top = PictureOfBar(parent_, edit);
  EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  EXPECT_EQ(top.thumb_top, top.track_top);
  EXPECT_EQ(top.thumb_bottom - top.thumb_top, end.thumb_bottom - end.thumb_top);
  // Paging down stops where the caret put the last line: at the bottom, not a page past it.
  for (int i = 0; i < 10; ++i) SendMessageW(edit, WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), last_page);
  EXPECT_EQ(PictureOfBar(parent_, edit).thumb_bottom, end.thumb_bottom);
}

// The page's own download: relative Src against the page, headers read for the encoding,
// and the same-origin rule on the first chunk.
TEST_F(TextAreaTest, PageDownloadUnderTheSameOriginRule) {
  plat::MessageLoop loop;
  testkit::LoopbackServer server;
  server.AddReply(
      std::string("HTTP/1.1 200 OK\r\nx-Encoding: UTF-16\r\nx-BOM: FFFE\r\n"
                  "Content-Length: 6\r\n\r\n\xFF\xFE"
                  "a\0b\0",
                  77));
  server.AddReply("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nother");
  server.AddReply(
      "HTTP/1.1 200 OK\r\nx-Encoding: UTF-8\r\nContent-Length: 21\r\n\r\n"
      "@!allow.domains\r\nfree");
  const std::string page = server.Url("/forms/page.html");
  page_.SetUrl(std::u16string(page.begin(), page.end()));
  Make();
  ctl_->SetDownloadFactory(MakePageTextDownload);
  ctl_->put_Src(CComBSTR(u"notes.txt"));
  EXPECT_EQ(Text(), u"ab");
  EXPECT_EQ(Events(),
            (std::vector<DISPID>{DISPID_TEXTEVT_OnDownCompleted, DISPID_TEXTEVT_OnLoadCompleted}));
  ASSERT_GE(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].rfind("GET /forms/notes.txt ", 0), 0u);
  // Another origin (same host, another port) is refused unless the data allows it. (A reply
  // without encoding headers would keep the last one named, UTF-16.)
  const std::string elsewhere = "http://127.0.0.1:" + std::to_string(server.Port());
  page_.SetUrl(u"http://127.0.0.1:1/page.html");
  sink_->Clear();
  ctl_->put_Src(CComBSTR(std::u16string(elsewhere.begin(), elsewhere.end()) + u"/x.txt"));
  EXPECT_EQ(Events(),
            (std::vector<DISPID>{DISPID_TEXTEVT_OnDownCompleted, DISPID_TEXTEVT_OnDownFailed}));
  EXPECT_EQ(Text(), u"");
  sink_->Clear();
  ctl_->put_Src(CComBSTR(std::u16string(elsewhere.begin(), elsewhere.end()) + u"/y.txt"));
  EXPECT_EQ(Text(), u"free");
  EXPECT_EQ(Events().back(), DISPID_TEXTEVT_OnLoadCompleted);
  EXPECT_EQ(GetCapture(), nullptr);
}

}  // namespace
