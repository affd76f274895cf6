// The masked edit's input: the keys the container offers (accelerators, the keys that go
// straight to the field, Tab), the EDIT window's characters, keys, clicks and clipboard
// messages, the block caret, the one-level undo, the focus period with Modified and the
// OnKillFocus veto, general mode's length rule and the input method.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "inputctl/maskedit/edit_accelerators.h"
#include "inputctl/maskedit/mask_edit_control.h"
#include "platform/gdi/dc.h"
#include "platform/win/caret.h"
#include "platform/win/clipboard.h"
#include "platform/win/controls.h"
#include "platform/win/imm.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

namespace {

constexpr char16_t kBackspace = 0x08;
constexpr char16_t kLineFeed = 0x0A;
constexpr char16_t kReturn = 0x0D;
constexpr char16_t kEscape = 0x1B;
// Characters below this are control characters (what Ctrl+C, Ctrl+V... give).
constexpr char16_t kFirstPrintable = 0x20;

bool IsDown(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

// The keys whose key-up fires OnKeyUp.
bool FiresKeyUp(int key) {
  return key == VK_BACK || key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE ||
         (key >= 0x20 && key <= 0x28) || key == VK_DELETE || (key >= '0' && key <= '9') ||
         (key >= 'A' && key <= 'Z') || (key >= 0x60 && key <= 0x7B) ||
         (key >= 0xBA && key <= 0xC0) || (key >= 0xDB && key <= 0xDF) || key == 0xE1 || key == 0xE2;
}

// The number a numeric value stands for ("." as decimal point).
double ValueNumber(const std::u16string& value, char16_t dec_sep) {
  std::string narrow;
  for (char16_t c : value) narrow.push_back(c == dec_sep ? '.' : static_cast<char>(c & 0x7F));
  return std::strtod(narrow.c_str(), nullptr);
}

}  // namespace

int CLuMaskEditU::ShiftState() const {
  return (IsDown(VK_SHIFT) ? 1 : 0) + (IsDown(VK_CONTROL) ? 2 : 0);
}

// ---- Keys offered by the container ------------------------------------------------------

HRESULT CLuMaskEditU::TranslateAccelerator(MSG* msg) {
  if (!msg) return E_POINTER;
  const bool key_down = msg->message == WM_KEYDOWN;
  const int key = static_cast<int>(msg->wParam);
  // A read-only field neither cuts nor undoes: Ctrl+X and Ctrl+Z go the standard way.
  const bool read_only_skip =
      read_only_ && key_down && IsDown(VK_CONTROL) && (key == 'X' || key == 'Z');
  if (!read_only_skip && accelerators_ && hwnd_ &&
      TranslateAcceleratorW(hwnd_, accelerators_, msg)) {
    return S_OK;
  }
  if (key_down) {
    switch (key) {
      case VK_LEFT:
      case VK_RIGHT:
      case VK_UP:
      case VK_DOWN:
      case VK_HOME:
      case VK_END:
      case VK_PRIOR:
      case VK_NEXT:
      case VK_BACK:
        return S_FALSE;  // straight to the field
      case VK_TAB:
        if (focus_counter_ != 0) {
          FireEvent(DISPID_MASKEVT_OnKeyDown,
                    {plat::CComVariant(static_cast<SHORT>(VK_TAB)),
                     plat::CComVariant(static_cast<SHORT>(ShiftState()))});
        }
        break;
      default:
        break;
    }
  }
  // The standard way: the control site may take the key.
  auto control_site = plat::ComQuery<IOleControlSite>(ClientSite());
  if (!control_site) return S_FALSE;
  DWORD modifiers = (IsDown(VK_SHIFT) ? KEYMOD_SHIFT : 0) |
                    (IsDown(VK_CONTROL) ? KEYMOD_CONTROL : 0) | (IsDown(VK_MENU) ? KEYMOD_ALT : 0);
  return control_site->TranslateAccelerator(msg, modifiers) == S_OK ? S_OK : S_FALSE;
}

void CLuMaskEditU::OnCommand(WORD command) {
  if (!edit_) return;
  switch (command) {
    case kEditCommandCopy:
      drop_next_char_ = 1;
      SendMessageW(edit_, WM_COPY, 0, 0);
      break;
    case kEditCommandCut:
      drop_next_char_ = 1;
      SendMessageW(edit_, WM_CUT, 0, 0);
      break;
    case kEditCommandPaste:
      SendMessageW(edit_, WM_PASTE, 0, 0);
      break;
    case kEditCommandUndo:
      drop_next_char_ = 1;
      if (ContentMode() == Mode::kGeneral) {
        SendMessageW(edit_, EM_UNDO, 0, 0);
      } else {
        Undo();
      }
      break;
    default:
      break;
  }
}

// ---- Undo -------------------------------------------------------------------------------

void CLuMaskEditU::SaveUndo() {
  undo_.value = model_.Value();
  undo_.sel_start = model_.sel_start;
  undo_.sel_end = model_.sel_end;
  undo_.value_index = model_.ValueIndex();
  undo_.caret = model_.Caret();
  undo_.decimal_count = model_.DecimalCount();
}

void CLuMaskEditU::Undo() {
  model_.SetValue(undo_.value);
  model_.SetValueIndex(undo_.value_index);
  model_.sel_start = undo_.sel_start;
  model_.sel_end = undo_.sel_end;
  model_.SetCaret(undo_.caret);
  model_.SetDecimalCount(undo_.decimal_count);
  RebuildDisplay();
  AnnounceText();
}

// ---- The block caret --------------------------------------------------------------------

void CLuMaskEditU::PlaceCaret() {
  if (!edit_ || ContentMode() != Mode::kMask) return;
  const LONG length = static_cast<LONG>(model_.Value().size());
  if (model_.ValueIndex() > length) model_.SetValueIndex(length);
  model_.SetCaret(model_.ValueToDisplay(model_.ValueIndex()));
  const LONG caret = model_.Caret();
  model_.sel_start = model_.sel_end = caret;
  if (GetFocus() != edit_) return;
  SetEditSelection(caret, caret);
  // A block over the character at the caret; a one-pixel bar at the end.
  const std::u16string shown = WindowText();
  HDC dc = GetDC(edit_);
  HGDIOBJ old = font_ ? SelectObject(dc, font_) : nullptr;
  SIZE size{};
  const bool inside = caret < static_cast<LONG>(shown.size());
  if (inside) {
    GetTextExtentPoint32W(dc, &shown[static_cast<size_t>(caret)], 1, &size);
  } else {
    GetTextExtentPoint32W(dc, u"A", 1, &size);
    size.cx = 1;
  }
  if (old) SelectObject(dc, old);
  ReleaseDC(edit_, dc);
  const LRESULT at = SendMessageW(edit_, EM_POSFROMCHAR, static_cast<WPARAM>(caret), 0);
  CreateCaret(edit_, nullptr, std::max<LONG>(size.cx, 1), std::max<LONG>(size.cy - 1, 1));
  if (at != -1) {
    SetCaretPos(static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(at))),
                static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(at))));
  }
  if (!read_only_) ShowCaret(edit_);
}

void CLuMaskEditU::HideBlockCaret() {
  if (edit_) HideCaret(edit_);
}

void CLuMaskEditU::SelectWholeDisplay() {
  model_.SetValueIndex(0);
  model_.SetCaret(ContentMode() == Mode::kMask ? model_.ValueToDisplay(0) : 0);
  model_.sel_start = 0;
  model_.sel_end = static_cast<LONG>(WindowText().size());
}

// ---- The EDIT window's messages ---------------------------------------------------------

LRESULT CLuMaskEditU::OnEditMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  switch (message) {
    case WM_CHAR:
      OnChar(static_cast<char16_t>(wParam), std::max<int>(LOWORD(lParam), 1));
      return 0;
    case WM_KEYDOWN:
      if (ContentMode() == Mode::kGeneral) {
        FireEvent(DISPID_MASKEVT_OnKeyDown, {plat::CComVariant(static_cast<SHORT>(wParam)),
                                             plat::CComVariant(static_cast<SHORT>(ShiftState()))});
        break;
      }
      OnKeyDown(static_cast<int>(wParam));
      return 0;
    case WM_KEYUP:
      OnKeyUp(static_cast<int>(wParam));
      break;
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP:
      OnButtonUp();
      break;
    case WM_LBUTTONDBLCLK:
    case WM_NCLBUTTONDBLCLK:
      if (ContentMode() == Mode::kMask) HideBlockCaret();
      FireEvent(DISPID_MASKEVT_OnDblClick);
      break;
    case WM_CUT:
    case WM_CLEAR:
      if (ContentMode() == Mode::kGeneral) break;
      OnCutOrClear(message == WM_CUT);
      return 0;
    case WM_PASTE:
      OnPaste();
      return 0;
    case WM_SETFOCUS:
      if (!focus_in_done_) OnEditSetFocus();
      break;
    case WM_KILLFOCUS:
      if (!OnEditKillFocus()) return 0;
      break;
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_NCCALCSIZE: {
      RECT* r = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0]
                       : reinterpret_cast<RECT*>(lParam);
      if (r) AlignTextLine(r);
      return 0;
    }
    case WM_NCPAINT:
      PaintStrips();
      return 0;
    case WM_DESTROY:
      if (plat::win::CaretState().owner == edit_) DestroyCaret();
      RemovePropW(edit_, kMaskEditOwnerProp);
      SetWindowLongPtrW(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(edit_proc_));
      *handled = false;
      return 0;
    default:
      break;
  }
  *handled = false;
  return 0;
}

void CLuMaskEditU::OnChar(char16_t ch, int repeat) {
  if (drop_next_char_) {
    drop_next_char_ = 0;
    // Only the control character a clipboard or undo key leaves behind is dropped; a
    // printable character is the user's next keystroke and is typed.
    if (ch < kFirstPrintable) return;
  }
  if (ContentMode() == Mode::kGeneral) {
    CallWindowProcW(edit_proc_, edit_, WM_CHAR, ch, 1);
    FireEvent(DISPID_MASKEVT_OnChar, {plat::CComVariant(static_cast<SHORT>(ch))});
    AnnounceText();
    return;
  }
  if (read_only_) return;
  for (int i = 0; i < repeat; ++i) {
    if (ch == kBackspace || ch == kLineFeed || ch == kReturn || ch == kEscape) continue;
    FireEvent(DISPID_MASKEVT_OnChar, {plat::CComVariant(static_cast<SHORT>(ch))});
    if (!edit_) return;  // a handler closed the page
    ReadSelection();
    if (ContentMode() == Mode::kNumeric) {
      if (model_.NumFiltered(ch)) continue;
      SaveUndo();
      model_.NumInsertChar(ch);
      model_.NumBuildDisplay();
      SetWindowTextToDisplay();
      model_.sel_start = model_.sel_end = model_.Caret();
      SetEditSelection(model_.Caret(), model_.Caret());
    } else {
      model_.SetCaret(model_.sel_start);
      model_.SetValueIndex(model_.DisplayToValue(model_.Caret()));
      // At the end of a full mask no input position is left: the character is refused and
      // the caret stays at the end (it does not fall back onto the last character, which
      // the next keystroke would then overwrite).
      if (!model_.Mask().empty() && model_.Caret() >= static_cast<LONG>(model_.Mask().size())) {
        model_.SetValueIndex(model_.InputCount());
      }
      SaveUndo();
      model_.InsertChar(ch);
      model_.BuildDisplay();
      model_.CheckCompletion(ch);
      SetWindowTextToDisplay();
      model_.RestoreDisplay();
      PlaceCaret();
    }
    AnnounceText();
  }
}

void CLuMaskEditU::OnKeyDown(int key) {
  const int shift_state = ShiftState();
  const bool shift = (shift_state & 1) != 0;
  SwitchImeToAlpha();
  ReadSelection();
  if (read_only_) return;
  const bool numeric = ContentMode() == Mode::kNumeric;
  LONG s = model_.sel_start, e = model_.sel_end;
  const LONG shown = static_cast<LONG>(WindowText().size());
  const LONG length = static_cast<LONG>(model_.Value().size());
  auto caret_follows = [&] {
    if (numeric) {
      model_.NumBuildDisplay();
    } else {
      model_.SetCaret(model_.ValueToDisplay(model_.ValueIndex()));
    }
  };
  auto inside_mask = [&](LONG p) { return p < static_cast<LONG>(model_.Mask().size()); };
  bool changed = false;
  switch (key) {
    case VK_BACK:
      SaveUndo();
      if (numeric) {
        if (s != e) {
          model_.NumDeleteRange(s, e);
        } else if (s > 0) {
          model_.NumDeleteRange(s - 1, s - 1);
        }
        model_.NumBuildDisplay();
      } else {
        if (model_.Mask().empty() && s == length) {
          --s;
          model_.SetValueIndex(model_.ValueIndex() - 1);
          model_.SetCaret(model_.Caret() - 1);
        }
        if (model_.overwrite) {
          if (!(s == e && s == 0)) model_.DeleteRange(s - 1, e);
        } else {
          model_.DeleteRange(s, e);
          model_.SetValueIndex(std::max<LONG>(model_.ValueIndex() - 1, 0));
        }
        model_.BuildDisplay();
      }
      changed = true;
      break;
    case VK_DELETE:
      SaveUndo();
      if (numeric) {
        model_.NumDeleteRange(s, e);
        model_.NumBuildDisplay();
      } else {
        model_.DeleteRange(s, e);
        model_.BuildDisplay();
      }
      changed = true;
      break;
    case VK_HOME:
      model_.SetValueIndex(0);
      caret_follows();
      if (shift) e = std::max(s, e), s = 0;
      break;
    case VK_END:
      model_.SetValueIndex(length);
      caret_follows();
      if (shift) {
        s = std::min(s, e);
        e = shown;
        if (!numeric && inside_mask(s)) HideBlockCaret();
      }
      break;
    case VK_LEFT:
    case VK_UP:
      if (s != 0) {
        model_.SetValueIndex(std::max<LONG>(model_.ValueIndex() - 1, 0));
        caret_follows();
        if (shift && e > 0) {
          --s;
          if (!numeric) HideBlockCaret();
        }
      }
      break;
    case VK_RIGHT:
    case VK_DOWN:
      model_.SetValueIndex(std::min<LONG>(model_.ValueIndex() + 1, length));
      caret_follows();
      if (shift && e < shown) {
        ++e;
        if (!numeric && inside_mask(s)) HideBlockCaret();
      }
      break;
    case VK_PRIOR:
    case VK_NEXT:
      break;
    default:
      FireEvent(DISPID_MASKEVT_OnKeyDown, {plat::CComVariant(static_cast<SHORT>(key)),
                                           plat::CComVariant(static_cast<SHORT>(shift_state))});
      return;
  }
  if (changed) {
    SetWindowTextToDisplay();
    model_.RestoreDisplay();
    AnnounceText();
  }
  if (shift) {
    model_.sel_start = s;
    model_.sel_end = e;
    SetEditSelection(s, e);
  } else if (numeric) {
    model_.sel_start = model_.sel_end = model_.Caret();
    SetEditSelection(model_.Caret(), model_.Caret());
  } else {
    PlaceCaret();
  }
  FireEvent(DISPID_MASKEVT_OnKeyDown, {plat::CComVariant(static_cast<SHORT>(key)),
                                       plat::CComVariant(static_cast<SHORT>(shift_state))});
}

void CLuMaskEditU::OnKeyUp(int key) {
  if (read_only_ && edit_) HideCaret(edit_);
  if (FiresKeyUp(key)) {
    FireEvent(DISPID_MASKEVT_OnKeyUp, {plat::CComVariant(static_cast<SHORT>(key)),
                                       plat::CComVariant(static_cast<SHORT>(ShiftState()))});
  }
}

// A click (button up) in the field: it snaps to an input position, or selects everything as
// SelectAll, SelectAllOnClick and SelectAllOnClickAny say.
void CLuMaskEditU::OnButtonUp() {
  const Mode mode = ContentMode();
  if (mode == Mode::kGeneral) {
    if (read_only_) HideCaret(edit_);
    return;
  }
  if (mode == Mode::kNumeric && read_only_) HideCaret(edit_);
  ReadSelection();
  if (mode == Mode::kMask) {
    model_.SetCaret(model_.sel_end);
    model_.SetValueIndex(model_.DisplayToValue(model_.Caret()));
    model_.SetCaret(model_.ValueToDisplay(model_.ValueIndex()));
    HideBlockCaret();
  } else {
    model_.SetCaret(model_.sel_end);
    model_.SetValueIndex(model_.NumDisplayToValue(model_.Caret()));
  }
  const bool empty = model_.sel_start == model_.sel_end;
  if (select_all_) {
    if (select_all_on_click_ && select_all_on_click_any_) {
      SelectWholeDisplay();
      SetEditSelection(model_.sel_start, model_.sel_end);
    } else if (select_all_on_click_ && focus_counter_ == 1) {
      ++focus_counter_;
      SelectWholeDisplay();
      SetEditSelection(model_.sel_start, model_.sel_end);
    } else if (empty && mode == Mode::kMask) {
      PlaceCaret();
    }
    return;
  }
  if (mode == Mode::kNumeric) {
    SetEditSelection(model_.sel_start, model_.sel_end);
    return;
  }
  bool blank = true;
  for (char16_t c : model_.Value()) blank = blank && c == model_.prompt;
  if (move_caret_ && blank) {
    model_.sel_start = model_.sel_end = 0;
    model_.SetCaret(0);
    model_.SetValueIndex(0);
    SetEditSelection(0, 0);
    PlaceCaret();
  } else if (empty) {
    PlaceCaret();
  }
}

// ---- Clipboard --------------------------------------------------------------------------

void CLuMaskEditU::OnCutOrClear(bool cut) {
  if (read_only_) return;
  if (cut) SendMessageW(edit_, WM_COPY, 0, 0);
  ReadSelection();
  const LONG s = model_.sel_start, e = model_.sel_end;
  SaveUndo();
  if (ContentMode() == Mode::kNumeric) {
    model_.NumDeleteRange(s, e);
    model_.NumBuildDisplay();
  } else {
    model_.DeleteRange(s, e);
    model_.BuildDisplay();
  }
  SetWindowTextToDisplay();
  model_.RestoreDisplay();
  AnnounceText();
  if (IsDown(VK_SHIFT)) {
    SetEditSelection(s, e);
  } else if (ContentMode() == Mode::kNumeric) {
    model_.sel_start = model_.sel_end = model_.Caret();
    SetEditSelection(model_.Caret(), model_.Caret());
  } else {
    PlaceCaret();
  }
}

void CLuMaskEditU::OnPaste() {
  drop_next_char_ = 1;
  if (!edit_ || read_only_ || !IsClipboardFormatAvailable(CF_UNICODETEXT)) return;
  const std::u16string text = plat::win::ClipboardText(edit_);
  if (text.empty()) return;
  SaveUndo();
  const Mode mode = ContentMode();
  if (mode == Mode::kGeneral) {
    CallWindowProcW(edit_proc_, edit_, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
    AnnounceText();
    return;
  }
  ReadSelection();
  const bool numeric = mode == Mode::kNumeric;
  if (model_.sel_start != model_.sel_end) {
    if (numeric) {
      model_.NumDeleteRange(model_.sel_start, model_.sel_end);
    } else {
      model_.DeleteRange(model_.sel_start, model_.sel_end);
    }
    model_.sel_end = model_.sel_start;
  }
  if (numeric) {
    // The filters that do not depend on the range, on the first character.
    CMaskEditModel::Range range = model_.range;
    model_.range.set = false;
    const bool filtered = model_.NumFiltered(text[0]);
    model_.range = range;
    if (filtered) return;
    model_.SetValueIndex(model_.NumDisplayToValue(model_.sel_start));
  } else {
    model_.SetCaret(model_.sel_start);
    model_.SetValueIndex(model_.DisplayToValue(model_.sel_start));
  }
  const LONG index_before = model_.ValueIndex();
  bool first = true;
  for (char16_t c : text) {
    if (numeric) {
      model_.NumInsertChar(c);
      model_.NumBuildDisplay();
    } else {
      model_.InsertChar(c);
      model_.BuildDisplay();
      model_.CheckCompletion(c);
    }
    if (first) {
      first = false;
      model_.sel_start = model_.sel_end = model_.Caret();
      SetEditSelection(model_.Caret(), model_.Caret());
    }
  }
  if (numeric && model_.range.set) {
    const double number = ValueNumber(model_.Value(), model_.dec_sep);
    if (number < model_.range.min || number > model_.range.max) {
      const std::string whole = std::to_string(static_cast<long long>(model_.range.def));
      model_.SetValue(std::u16string(whole.begin(), whole.end()));
      model_.SetDecimalCount(0);
      model_.SetValueIndex(static_cast<LONG>(model_.Value().size()));
      model_.NumBuildDisplay();
    }
  }
  SetWindowTextToDisplay();
  model_.RestoreDisplay();
  if (numeric) {
    model_.sel_start = model_.sel_end = model_.Caret();
    SetEditSelection(model_.Caret(), model_.Caret());
  } else {
    PlaceCaret();
  }
  if (model_.ValueIndex() != index_before) AnnounceText();
}

// ---- Focus ------------------------------------------------------------------------------

void CLuMaskEditU::SwitchImeToAlpha() {
  if (!edit_) return;
  HIMC context = ImmGetContext(edit_);
  DWORD conversion = 0, sentence = 0;
  if (context && ImmGetConversionStatus(context, &conversion, &sentence) &&
      (conversion & IME_CMODE_NATIVE)) {
    ImmSetConversionStatus(context, conversion & ~IME_CMODE_NATIVE, sentence);
    ime_switched_ = true;
  }
  ImmReleaseContext(edit_, context);
}

void CLuMaskEditU::OnEditSetFocus() {
  if (focus_in_done_ || !edit_) return;
  focus_in_done_ = true;
  model_.has_focus = true;
  const Mode mode = ContentMode();
  if (mode == Mode::kMask && !model_.show_literal) SetWindowTextToDisplay();
  reference_text_ = WindowText();
  modified_ = 0;
  ControlFocusChanged(true);
  if (InPlaceActive() && GetFocus() != edit_) SetFocus(edit_);
  if (mode == Mode::kGeneral) {
    if (select_all_) SelectWholeDisplay();
    SetEditSelection(model_.sel_start, model_.sel_end);
    HIMC context = ImmGetContext(edit_);
    DWORD conversion = 0, sentence = 0;
    if (context && ImmGetConversionStatus(context, &conversion, &sentence)) {
      if (language_ == 0) {
        conversion &= ~(IME_CMODE_NATIVE | IME_CMODE_KATAKANA);
        ImmSetConversionStatus(context, conversion, sentence);
      } else if (language_ == 1) {
        conversion = (conversion | IME_CMODE_NATIVE) & ~IME_CMODE_KATAKANA;
        ImmSetConversionStatus(context, conversion, sentence);
      }
    }
    ImmReleaseContext(edit_, context);
  } else {
    if (mode == Mode::kMask) HideBlockCaret();
    bool blank = true;
    for (char16_t c : model_.Value()) blank = blank && c == model_.prompt;
    if (select_all_) {
      SelectWholeDisplay();
    } else if (move_caret_ && blank) {
      model_.sel_start = model_.sel_end = 0;
      model_.SetCaret(0);
      model_.SetValueIndex(0);
    }
    SetEditSelection(model_.sel_start, model_.sel_end);
    if (mode == Mode::kMask && model_.sel_start == model_.sel_end) PlaceCaret();
    SwitchImeToAlpha();
  }
  if (read_only_) HideCaret(edit_);
  ApplyMargins();
  SaveUndo();
  ++focus_counter_;
  FireEvent(DISPID_MASKEVT_OnSetFocus);
}

// OnKillFocus to every sink; true when one answers FALSE (no sink or no answer: the loss
// proceeds).
bool CLuMaskEditU::AnyKillFocusVeto() {
  plat::CComPtr<IMaskEditU> keep(static_cast<IMaskEditU*>(this));
  bool veto = false;
  events_->sinks().Fire([&](IDispatch* sink) {
    DISPPARAMS params{};
    plat::CComVariant result;
    if (FAILED(sink->Invoke(DISPID_MASKEVT_OnKillFocus, IID_NULL, 0, DISPATCH_METHOD, &params,
                            &result, nullptr, nullptr))) {
      return;
    }
    if (result.vt == VT_EMPTY || result.vt == VT_NULL) return;
    if (SUCCEEDED(VariantChangeType(&result, &result, 0, VT_BOOL)) && !result.boolVal) veto = true;
  });
  return veto;
}

// Answers false when the loss was refused (the field keeps the focus).
bool CLuMaskEditU::OnEditKillFocus() {
  if (!edit_) return true;
  const Mode mode = ContentMode();
  model_.has_focus = false;
  if (mode == Mode::kMask) {
    // A date is checked again only when it was edited in this focus period.
    model_.FocusLossCheck(WindowText() != reference_text_);
    model_.BuildDisplay();
    SetWindowTextToDisplay();
    model_.RestoreDisplay();
  } else {
    model_.SetDisplay(WindowText());
    SetWindowTextToDisplay();
  }
  if (WindowText() != reference_text_) {
    modified_ = -1;
    AnnounceText();
  }
  if (AnyKillFocusVeto()) {
    model_.has_focus = true;
    PostMessageW(hwnd_, kMaskFocusMessage, 0, 0);
    return false;
  }
  if (ime_switched_) {
    HIMC context = ImmGetContext(edit_);
    DWORD conversion = 0, sentence = 0;
    if (context && ImmGetConversionStatus(context, &conversion, &sentence))
      ImmSetConversionStatus(context, conversion | IME_CMODE_NATIVE, sentence);
    ImmReleaseContext(edit_, context);
    ime_switched_ = false;
  }
  focus_in_done_ = false;
  focus_counter_ = 0;
  if (mode == Mode::kNumeric) {
    model_.NumFocusLoss();
    SetWindowTextToDisplay();
  }
  if (plat::win::CaretState().owner == edit_) DestroyCaret();
  ControlFocusChanged(false);
  return true;
}

// ---- General mode -----------------------------------------------------------------------

void CLuMaskEditU::OnGeneralChange() {
  std::u16string text = WindowText();
  if (text.size() > kMaskTextLimit) text.resize(kMaskTextLimit);
  if (text.size() > max_length_) {
    ReadSelection();
    const LONG s = model_.sel_start, e = model_.sel_end;
    HIMC context = ImmGetContext(edit_);
    if (context) {
      ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
      ImmReleaseContext(edit_, context);
    }
    if (text_by_script_ || general_text_.empty()) {
      text.resize(max_length_);
      general_text_ = text;
      text_by_script_ = false;
    }
    model_.SetDisplay(general_text_);
    SetWindowTextW(edit_, general_text_.c_str());
    SetEditSelection(std::max<LONG>(s - 1, 0), std::max<LONG>(e - 1, 0));
  } else {
    general_text_ = text;
    model_.SetDisplay(text);
  }
  AnnounceText();
}
