// The drag objects the grids and the combo box share: the data object and its enumerator, the
// drop source, and the drop target's messages to its window.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/data_object.h"
#include "common/drop_source.h"
#include "common/drop_target.h"
#include "platform/com/bstr.h"
#include "platform/win/clipboard.h"
#include "platform/win/drag_drop.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

namespace {

HGLOBAL Block(std::u16string_view text, bool with_nul = true) {
  size_t units = text.size() + (with_nul ? 1 : 0);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, units * sizeof(char16_t));
  std::memcpy(GlobalLock(block), text.data(), text.size() * sizeof(char16_t));
  GlobalUnlock(block);
  return block;
}

// A data object as a grid builds one for its drag: one Unicode-text entry.
CDataObject* TextDataObject(std::u16string_view text, bool with_nul = true) {
  FORMATETC format = UnicodeTextFormat();
  STGMEDIUM medium;
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = Block(text, with_nul);
  return new CDataObject(&format, &medium, 1);
}

std::u16string BlockText(HGLOBAL block) {
  auto* chars = static_cast<const char16_t*>(GlobalLock(block));
  std::u16string text(chars, GlobalSize(block) / 2);
  GlobalUnlock(block);
  return text;
}

TEST(DataObject, HandsOutIndependentCopiesOfItsBlockAndFreesItAtTheEnd) {
  long blocks = plat::LiveGlobalBlocks();
  CDataObject* data = TextDataObject(u"Seoul");
  FORMATETC text = UnicodeTextFormat();
  STGMEDIUM first;
  STGMEDIUM second;
  ASSERT_EQ(data->GetData(&text, &first), S_OK);
  ASSERT_EQ(data->GetData(&text, &second), S_OK);
  EXPECT_EQ(first.tymed, TYMED_HGLOBAL);
  EXPECT_EQ(first.pUnkForRelease, nullptr);
  EXPECT_NE(first.hGlobal, second.hGlobal);
  EXPECT_EQ(BlockText(first.hGlobal), std::u16string(u"Seoul\0", 6));
  static_cast<char16_t*>(GlobalLock(first.hGlobal))[0] = u'X';
  GlobalUnlock(first.hGlobal);
  EXPECT_EQ(BlockText(second.hGlobal)[0], u'S');
  ReleaseStgMedium(&first);
  ReleaseStgMedium(&second);

  struct Case {
    const char* name;
    CLIPFORMAT format;
    DWORD aspect;
    DWORD tymed;
    HRESULT result;
  };
  const Case kCases[] = {
      {"Unicode text", CF_UNICODETEXT, DVASPECT_CONTENT, TYMED_HGLOBAL, S_OK},
      {"any of several media", CF_UNICODETEXT, DVASPECT_CONTENT, TYMED_HGLOBAL | TYMED_ISTREAM,
       S_OK},
      {"ANSI text", CF_TEXT, DVASPECT_CONTENT, TYMED_HGLOBAL, DV_E_FORMATETC},
      {"a stream only", CF_UNICODETEXT, DVASPECT_CONTENT, TYMED_ISTREAM, DV_E_FORMATETC},
      {"another aspect", CF_UNICODETEXT, 4, TYMED_HGLOBAL, DV_E_FORMATETC},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FORMATETC f;
    f.cfFormat = c.format;
    f.dwAspect = c.aspect;
    f.tymed = c.tymed;
    EXPECT_EQ(data->QueryGetData(&f), c.result);
    STGMEDIUM m;
    EXPECT_EQ(data->GetData(&f, &m), c.result);
    if (c.result == S_OK) ReleaseStgMedium(&m);
  }
  STGMEDIUM here;
  EXPECT_EQ(data->GetDataHere(&text, &here), DV_E_FORMATETC);
  FORMATETC canonical;
  canonical.ptd = &canonical;
  EXPECT_EQ(data->GetCanonicalFormatEtc(&text, &canonical), E_NOTIMPL);
  EXPECT_EQ(canonical.ptd, nullptr);
  EXPECT_EQ(data->SetData(&text, &here, FALSE), E_NOTIMPL);
  DWORD cookie = 0;
  EXPECT_EQ(data->DAdvise(&text, 0, nullptr, &cookie), OLE_E_ADVISENOTSUPPORTED);
  EXPECT_EQ(data->DUnadvise(0), OLE_E_ADVISENOTSUPPORTED);
  IUnknown* unknown = nullptr;
  EXPECT_EQ(data->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  unknown->Release();
  void* other = &other;
  EXPECT_EQ(data->QueryInterface(plat::iid_of<IDropSource>(), &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(data->Release(), 0u);
  // The block the drag was built with went with the data object.
  EXPECT_EQ(plat::LiveGlobalBlocks(), blocks);
}

TEST(DataObject, AnEntryHeldInAStreamIsNotHandedOut) {
  FORMATETC format = UnicodeTextFormat();
  format.tymed = TYMED_ISTREAM;
  STGMEDIUM medium;
  medium.tymed = TYMED_ISTREAM;
  CDataObject* data = new CDataObject(&format, &medium, 1);
  STGMEDIUM out;
  EXPECT_EQ(data->QueryGetData(&format), S_OK);
  EXPECT_EQ(data->GetData(&format, &out), DV_E_FORMATETC);
  data->Release();
}

TEST(EnumFormatEtc, StepsThroughTheFormatsWithTheirTargetDevices) {
  // A target device that starts with its size.
  struct Device {
    DWORD size = sizeof(Device);
    DWORD payload = 0xABCD;
  } device;
  FORMATETC formats[2] = {UnicodeTextFormat(), UnicodeTextFormat()};
  formats[1].cfFormat = CF_TEXT;
  formats[1].ptd = &device;
  STGMEDIUM media[2];
  CDataObject* data = new CDataObject(formats, media, 2);
  IEnumFORMATETC* e = nullptr;
  EXPECT_EQ(data->EnumFormatEtc(2, &e), E_NOTIMPL);
  EXPECT_EQ(data->EnumFormatEtc(DATADIR_GET, nullptr), E_INVALIDARG);
  ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &e), S_OK);
  data->Release();

  FORMATETC out[3];
  ULONG fetched = 9;
  EXPECT_EQ(e->Next(0, out, &fetched), E_INVALIDARG);
  EXPECT_EQ(e->Next(1, nullptr, nullptr), E_INVALIDARG);
  ASSERT_EQ(e->Next(1, out, &fetched), S_OK);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(out[0].cfFormat, CF_UNICODETEXT);
  IEnumFORMATETC* clone = nullptr;
  ASSERT_EQ(e->Clone(&clone), S_OK);
  // Two asked, one left: one copied, S_FALSE.
  ASSERT_EQ(clone->Next(2, out, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(out[0].cfFormat, CF_TEXT);
  ASSERT_NE(out[0].ptd, nullptr);
  EXPECT_NE(out[0].ptd, static_cast<void*>(&device));
  EXPECT_EQ(static_cast<Device*>(out[0].ptd)->payload, 0xABCDu);
  CoTaskMemFree(out[0].ptd);
  clone->Release();
  EXPECT_EQ(e->Skip(1), S_OK);
  EXPECT_EQ(e->Skip(1), S_FALSE);
  EXPECT_EQ(e->Next(1, out, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(e->Next(1, out, nullptr), S_OK);
  EXPECT_EQ(e->Release(), 0u);

  IEnumFORMATETC* made = nullptr;
  EXPECT_EQ(CreateEnumFormatEtc(0, formats, &made), E_INVALIDARG);
  EXPECT_EQ(CreateEnumFormatEtc(1, nullptr, &made), E_INVALIDARG);
  EXPECT_EQ(CreateEnumFormatEtc(1, formats, nullptr), E_INVALIDARG);
  ASSERT_EQ(CreateEnumFormatEtc(1, formats, &made), S_OK);
  made->Release();
}

TEST(DropSource, CancelsOnEscapeGoesOnWhileTheButtonIsDownAndDropsOnRelease) {
  struct Case {
    BOOL escape;
    DWORD key_state;
    HRESULT result;
  };
  constexpr Case kCases[] = {{TRUE, MK_LBUTTON, DRAGDROP_S_CANCEL},
                             {FALSE, MK_LBUTTON | MK_CONTROL, S_OK},
                             {FALSE, MK_CONTROL, DRAGDROP_S_DROP},
                             {FALSE, MK_RBUTTON, DRAGDROP_S_DROP}};
  auto* source = new CDropSource;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key_state);
    EXPECT_EQ(source->QueryContinueDrag(c.escape, c.key_state), c.result);
  }
  EXPECT_EQ(source->GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
  EXPECT_EQ(source->Release(), 0u);
}

// A window that hears the drop messages as a grid does: copy with Ctrl, else move; the
// dropped text read at the drop.
struct Heard {
  UINT message;
  bool data;
  DWORD key_state;
  LONG x;
  LONG y;
  friend bool operator==(const Heard&, const Heard&) = default;
};
std::vector<Heard>* heard = nullptr;
std::u16string* dropped = nullptr;

LRESULT DropWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= kDropMessage && message <= kDragLeaveMessage && heard) {
    auto* info = reinterpret_cast<DropInfo*>(wParam);
    if (!info) {
      heard->push_back({message, false, 0, 0, 0});
      return 1;
    }
    heard->push_back({message, info->data != nullptr, info->key_state, info->x, info->y});
    *info->effect &= (info->key_state & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    if (message == kDropMessage) GetDroppedText(info->data, 6143, dropped);
    return 1;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A control that starts a grid's drag from its mouse move.
DWORD source_effect = 0;
HRESULT source_result = E_FAIL;
LRESULT DragSourceProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MOUSEMOVE && (wParam & MK_LBUTTON)) {
    CDataObject* data = TextDataObject(u"Daegu");
    auto* source = new CDropSource;
    source_result = DoDragDrop(data, source, DROPEFFECT_MOVE | DROPEFFECT_COPY, &source_effect);
    data->Release();
    source->Release();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class DropTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool registered = [] {
      WNDCLASSEXW wc;
      wc.lpfnWndProc = DropWindowProc;
      wc.lpszClassName = u"DropWindow";
      RegisterClassExW(&wc);
      wc.lpfnWndProc = DragSourceProc;
      wc.lpszClassName = u"DragSourceWindow";
      return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    blocks_ = plat::LiveGlobalBlocks();
    window_ = CreateWindowExW(0, u"DropWindow", u"", WS_POPUP | WS_VISIBLE, 100, 50, 200, 100,
                              nullptr, nullptr, nullptr, nullptr);
    heard = &heard_;
    dropped = &dropped_;
  }
  void TearDown() override {
    heard = nullptr;
    dropped = nullptr;
    DestroyWindow(window_);
    plat::win::PumpPending();
    plat::win::ResetInput();
    EXPECT_EQ(plat::win::LiveWindowCount(), 0u);
    EXPECT_EQ(plat::LiveGlobalBlocks(), blocks_);
  }
  HWND window_ = nullptr;
  std::vector<Heard> heard_;
  std::u16string dropped_;
  long blocks_ = 0;
};

TEST_F(DropTargetTest, RegistersItselfLockedAndRevokesWhenDeleted) {
  auto* target = new CDropTarget(window_);
  EXPECT_TRUE(target->Registered());
  // Its own, the lock's and the registration's.
  EXPECT_EQ(target->References(), 3u);
  EXPECT_EQ(RegisterDragDrop(window_, target), DRAGDROP_E_ALREADYREGISTERED);
  EXPECT_EQ(target->Release(), 2u);  // counts down, never deletes
  target->AddRef();
  delete target;
  EXPECT_EQ(RevokeDragDrop(window_), DRAGDROP_E_NOTREGISTERED);
  CDropTarget nowhere(reinterpret_cast<HWND>(0x9));
  EXPECT_FALSE(nowhere.Registered());
}

TEST_F(DropTargetTest, SendsTheDropMessagesForTextOnly) {
  CDropTarget target(window_);
  struct Case {
    const char* name;
    DWORD key_state;
    plat::win::DragEnd end;
    HRESULT result;
    DWORD effect;
    UINT last;
  };
  using plat::win::DragEnd;
  const Case kCases[] = {
      {"copy", MK_CONTROL, DragEnd::kDrop, DRAGDROP_S_DROP, DROPEFFECT_COPY, kDropMessage},
      {"move", 0, DragEnd::kDrop, DRAGDROP_S_DROP, DROPEFFECT_MOVE, kDropMessage},
      {"Escape", 0, DragEnd::kEscape, DRAGDROP_S_CANCEL, DROPEFFECT_NONE, kDragLeaveMessage},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    heard_.clear();
    dropped_.clear();
    auto r = plat::win::DragTextOnto(window_, POINT{10, 20}, u"Incheon",
                                     DROPEFFECT_COPY | DROPEFFECT_MOVE, c.key_state, c.end);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.effect, c.effect);
    // Enter with the data, over without it, then the drop (without the button) or the leave.
    DWORD held = MK_LBUTTON | c.key_state;
    std::vector<Heard> want = {{kDragEnterMessage, true, held, 110, 70},
                               {kDragOverMessage, false, held, 112, 71}};
    if (c.last == kDropMessage) {
      want.push_back({kDropMessage, true, c.key_state, 112, 71});
    } else {
      want.push_back({kDragLeaveMessage, false, 0, 0, 0});
    }
    EXPECT_EQ(heard_, want);
    EXPECT_EQ(dropped_, c.last == kDropMessage ? u"Incheon" : u"");
  }

  // A file list: no enter, over or drop; the effect is none and the leave still comes.
  heard_.clear();
  const uint8_t files[] = {20, 0, 0, 0, 0, 0, 0, 0};
  auto list = plat::win::MakeBlockDataObject(CF_HDROP, files);
  auto r = plat::win::DragOnto(window_, POINT{10, 20}, list.p);
  EXPECT_EQ(r.result, DRAGDROP_S_DROP);
  EXPECT_EQ(r.effect, DROPEFFECT_NONE);
  EXPECT_EQ(heard_, (std::vector<Heard>{{kDragLeaveMessage, false, 0, 0, 0}}));
}

TEST_F(DropTargetTest, ATextWithoutItsTerminatorIsReadWithinItsBlock) {
  CDataObject* data = TextDataObject(u"Ulsan", false);
  std::u16string text;
  EXPECT_EQ(GetDroppedText(data, 6143, &text), S_OK);
  EXPECT_EQ(text, u"Ulsan");
  EXPECT_EQ(GetDroppedText(data, 3, &text), S_OK);
  EXPECT_EQ(text, u"Uls");
  data->Release();
  // A block of an odd size: the last half unit is not read.
  const uint8_t odd[] = {'A', 0, 'B'};
  auto block = plat::win::MakeBlockDataObject(CF_UNICODETEXT, odd);
  EXPECT_EQ(GetDroppedText(block.p, 6143, &text), S_OK);
  EXPECT_EQ(text, u"A");
  auto files = plat::win::MakeBlockDataObject(CF_HDROP, odd);
  EXPECT_EQ(GetDroppedText(files.p, 6143, &text), DV_E_FORMATETC);
  EXPECT_EQ(text, u"");
}

TEST_F(DropTargetTest, AGridsDragCarriesItsTextToAnotherWindow) {
  CDropTarget target(window_);
  HWND source = CreateWindowExW(0, u"DragSourceWindow", u"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50,
                                nullptr, nullptr, nullptr, nullptr);
  plat::win::MouseDown(POINT{10, 10});
  plat::win::MouseMove(POINT{12, 10});
  plat::win::MouseMove(POINT{150, 80});
  plat::win::MouseUp(POINT{150, 80});
  plat::win::PumpPending();
  EXPECT_EQ(source_result, DRAGDROP_S_DROP);
  EXPECT_EQ(source_effect, DROPEFFECT_MOVE);
  EXPECT_EQ(dropped_, u"Daegu");
  DestroyWindow(source);
}

}  // namespace
