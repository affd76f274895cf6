// The key texts of plexo-host's --type and of tests (see key_text.h): a reader that answers
// the keys or one error with its position, the US keyboard's characters, and the queueing of
// the keys as keyboard input.
#include "platform/win/key_text.h"

#include <algorithm>
#include <array>

#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"

namespace plat::win {
namespace {

// The US keyboard's punctuation keys (the platform's VK_OEM_* numbers).
constexpr int kVkOem1 = 0xBA;       // ; :
constexpr int kVkOemPlus = 0xBB;    // = +
constexpr int kVkOemComma = 0xBC;   // , <
constexpr int kVkOemMinus = 0xBD;   // - _
constexpr int kVkOemPeriod = 0xBE;  // . >
constexpr int kVkOem2 = 0xBF;       // / ?
constexpr int kVkOem3 = 0xC0;       // ` ~
constexpr int kVkOem4 = 0xDB;       // [ {
constexpr int kVkOem5 = 0xDC;       // \ |
constexpr int kVkOem6 = 0xDD;       // ] }
constexpr int kVkOem7 = 0xDE;       // ' "

struct PunctuationKey {
  int vk;
  char16_t plain, shifted;
};
constexpr PunctuationKey kPunctuation[] = {
    {kVkOem1, u';', u':'},     {kVkOemPlus, u'=', u'+'},   {kVkOemComma, u',', u'<'},
    {kVkOemMinus, u'-', u'_'}, {kVkOemPeriod, u'.', u'>'}, {kVkOem2, u'/', u'?'},
    {kVkOem3, u'`', u'~'},     {kVkOem4, u'[', u'{'},      {kVkOem5, u'\\', u'|'},
    {kVkOem6, u']', u'}'},     {kVkOem7, u'\'', u'"'},
};
// The shifted digits, from 0 to 9.
constexpr char16_t kShiftedDigits[] = u")!@#$%^&*(";

struct NamedKey {
  std::u16string_view name;
  int vk;
  char16_t ch;
};
constexpr NamedKey kNamedKeys[] = {
    {u"ENTER", VK_RETURN, u'\r'}, {u"TAB", VK_TAB, u'\t'},   {u"ESC", VK_ESCAPE, 0x1B},
    {u"BACK", VK_BACK, 0x08},     {u"DELETE", VK_DELETE, 0}, {u"SPACE", VK_SPACE, u' '},
    {u"LEFT", VK_LEFT, 0},        {u"RIGHT", VK_RIGHT, 0},   {u"UP", VK_UP, 0},
    {u"DOWN", VK_DOWN, 0},        {u"HOME", VK_HOME, 0},     {u"END", VK_END, 0},
    {u"PGUP", VK_PRIOR, 0},       {u"PGDN", VK_NEXT, 0},
};

// A name in braces is short; a '}' further away than this is no name's end.
constexpr size_t kMaxBraced = 32;

bool SameAsciiNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto up = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A character's key on a US keyboard; false when it has none.
bool UsKey(char16_t c, int* vk, bool* shift) {
  *shift = false;
  if (c >= u'a' && c <= u'z') {
    *vk = c - u'a' + 'A';
  } else if (c >= u'A' && c <= u'Z') {
    *vk = c;
    *shift = true;
  } else if (c >= u'0' && c <= u'9') {
    *vk = c;
  } else if (c == u' ') {
    *vk = VK_SPACE;
  } else if (c == u'\r' || c == u'\n') {
    *vk = VK_RETURN;
  } else if (c == u'\t') {
    *vk = VK_TAB;
  } else {
    for (int d = 0; d < 10; ++d) {
      if (kShiftedDigits[d] == c) {
        *vk = '0' + d;
        *shift = true;
        return true;
      }
    }
    for (const PunctuationKey& p : kPunctuation) {
      if (p.plain == c || p.shifted == c) {
        *vk = p.vk;
        *shift = p.shifted == c;
        return true;
      }
    }
    return false;
  }
  return true;
}

class Reader {
 public:
  Reader(std::u16string_view text, std::vector<TypedKey>* keys, KeyTextError* error)
      : text_(text), keys_(keys), error_(error) {}

  bool Read() {
    for (size_t i = 0; i < text_.size();) {
      char16_t c = text_[i];
      if (c == u'{') {
        if (!Braced(&i)) return false;
      } else if (c == u'}') {
        return Fail(i, "} outside braces (write {}} to type it)");
      } else if (!Character(&i)) {
        return false;
      }
    }
    return true;
  }

 private:
  bool Fail(size_t at, std::string text) {
    size_t position = 1;
    for (size_t i = 0; i < at && i < text_.size(); ++i) {
      if (!(IsLowSurrogate(text_[i]) && i > 0 && IsHighSurrogate(text_[i - 1]))) ++position;
    }
    error_->position = position;
    error_->text = std::move(text);
    keys_->clear();
    return false;
  }

  bool Add(size_t at, const TypedKey& key) {
    if (keys_->size() >= kMaxKeyTextKeys)
      return Fail(at, "more than " + std::to_string(kMaxKeyTextKeys) + " keys");
    keys_->push_back(key);
    return true;
  }

  // A character outside braces: its US key, else what an input method gives (a pair of
  // surrogates as two units).
  bool Character(size_t* i) {
    char16_t c = text_[*i];
    TypedKey key;
    if (UsKey(c, &key.vk, &key.shift)) {
      key.ch = c == u'\n' ? u'\r' : c;
      ++*i;
      return Add(*i - 1, key);
    }
    if (c < 0x20 || c == 0x7F)
      return Fail(*i, "a control character (write keys by their names in braces)");
    if (IsLowSurrogate(c) ||
        (IsHighSurrogate(c) && (*i + 1 >= text_.size() || !IsLowSurrogate(text_[*i + 1])))) {
      return Fail(*i, "a broken character");
    }
    size_t units = IsHighSurrogate(c) ? 2 : 1;
    for (size_t u = 0; u < units; ++u) {
      key = TypedKey{VK_PROCESSKEY, text_[*i + u]};
      if (!Add(*i, key)) return false;
    }
    *i += units;
    return true;
  }

  // {NAME}, {CTRL+SHIFT+ALT+NAME or character}, {{} or {}}.
  bool Braced(size_t* i) {
    const size_t open = *i;
    size_t close = std::u16string_view::npos;
    if (open + 2 < text_.size() && text_[open + 1] == u'}' && text_[open + 2] == u'}') {
      close = open + 2;
    } else {
      size_t limit = std::min(text_.size(), open + 1 + kMaxBraced + 1);
      for (size_t j = open + 1; j < limit; ++j) {
        if (text_[j] == u'}') {
          close = j;
          break;
        }
      }
    }
    if (close == std::u16string_view::npos) return Fail(open, "{ without its }");
    std::u16string_view inside = text_.substr(open + 1, close - open - 1);
    // {CTRL+}} holds the brace as its key.
    if (!inside.empty() && inside.back() == u'+' && close + 1 < text_.size() &&
        text_[close + 1] == u'}') {
      inside = text_.substr(open + 1, close - open);
      ++close;
    }
    TypedKey key;
    size_t at = open + 1;
    for (;;) {
      size_t plus = inside.find(u'+');
      if (plus == std::u16string_view::npos) break;
      std::u16string_view modifier = inside.substr(0, plus);
      if (SameAsciiNoCase(modifier, u"CTRL")) {
        key.ctrl = true;
      } else if (SameAsciiNoCase(modifier, u"SHIFT")) {
        key.shift = true;
      } else if (SameAsciiNoCase(modifier, u"ALT")) {
        key.alt = true;
      } else {
        break;
      }
      if (plus + 1 == inside.size()) {
        std::string shown;
        for (char16_t c : modifier) shown += static_cast<char>(c);
        return Fail(at, "no key after " + shown + "+");
      }
      inside.remove_prefix(plus + 1);
      at += plus + 1;
    }
    if (inside.empty()) return Fail(open + 1, "an empty key name");
    if (!Key(inside, at, &key)) return false;
    *i = close + 1;
    return Add(open, key);
  }

  bool Key(std::u16string_view name, size_t at, TypedKey* key) {
    for (const NamedKey& named : kNamedKeys) {
      if (!SameAsciiNoCase(named.name, name)) continue;
      key->vk = named.vk;
      key->ch = key->ctrl || key->alt ? 0 : named.ch;
      return true;
    }
    bool shifted = false;
    if (name.size() == 1 && UsKey(name[0], &key->vk, &shifted) && name[0] >= 0x20) {
      // {CTRL+A} and {CTRL+a} are one key; a character that needs SHIFT (as "}" does)
      // holds it, and SHIFT+ gives the shifted character.
      const bool letter = key->vk >= 'A' && key->vk <= 'Z';
      if (key->ctrl || key->alt) {
        key->shift = key->shift || (shifted && !letter);
        key->ch = 0;
      } else {
        key->shift = key->shift || shifted;
        key->ch = UsKeyCharacter(key->vk, key->shift);
      }
      return true;
    }
    std::string shown;
    for (char16_t c : name.substr(0, 16)) shown += c >= 0x20 && c < 0x7F ? char(c) : '?';
    if (name.size() > 16) shown += "...";
    return Fail(at, "unknown key {" + shown + "}");
  }

  std::u16string_view text_;
  std::vector<TypedKey>* keys_;
  KeyTextError* error_;
};

constexpr char16_t kProbeClass[] = u"PlexoKeyProbe";

LRESULT ProbeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The character the message loop's translation gives for the key with these modifiers
// held, read from a hidden window's queue; 0 for none.
char16_t Translated(HWND probe, const TypedKey& key) {
  std::array<BYTE, 256> saved{}, state{};
  GetKeyboardState(saved.data());
  state = saved;
  auto set = [&](int vk, bool down) {
    state[vk] = static_cast<BYTE>(down ? (state[vk] | 0x80) : (state[vk] & ~0x80));
  };
  set(VK_SHIFT, key.shift);
  set(VK_CONTROL, key.ctrl);
  set(VK_MENU, key.alt);
  SetKeyboardState(state.data());
  MSG m{};
  m.hwnd = probe;
  m.message = key.alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
  m.wParam = static_cast<WPARAM>(key.vk);
  m.lParam = 1;
  TranslateMessage(&m);
  SetKeyboardState(saved.data());
  char16_t ch = 0;
  MSG out;
  while (PeekMessageW(&out, probe, WM_CHAR, WM_SYSCHAR, PM_REMOVE))
    ch = static_cast<char16_t>(out.wParam);
  return ch;
}

}  // namespace

bool ParseKeyText(std::u16string_view text, std::vector<TypedKey>* keys, KeyTextError* error) {
  keys->clear();
  return Reader(text, keys, error).Read();
}

char16_t UsKeyCharacter(int vk, bool shift) {
  if (vk >= 'A' && vk <= 'Z') return static_cast<char16_t>(shift ? vk : vk - 'A' + 'a');
  if (vk >= '0' && vk <= '9') return shift ? kShiftedDigits[vk - '0'] : static_cast<char16_t>(vk);
  if (vk == VK_SPACE) return u' ';
  for (const PunctuationKey& p : kPunctuation) {
    if (p.vk == vk) return shift ? p.shifted : p.plain;
  }
  return 0;
}

void QueueTypedKeys(std::span<const TypedKey> keys) {
  WNDCLASSEXW wc;
  wc.lpfnWndProc = ProbeProc;
  wc.lpszClassName = kProbeClass;
  RegisterClassExW(&wc);
  HWND probe = CreateWindowExW(0, kProbeClass, u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                               nullptr);
  for (const TypedKey& key : keys) {
    if (key.ctrl) KeyDown(VK_CONTROL);
    if (key.alt) KeyDown(VK_MENU);
    if (key.shift) KeyDown(VK_SHIFT);
    KeyDown(key.vk);
    // What the translation does not give (punctuation it does not know, characters of an
    // input method) is queued as the character message it would have given.
    if (key.ch && (!probe || Translated(probe, key) == 0)) TypeText(std::u16string(1, key.ch));
    KeyUp(key.vk);
    if (key.shift) KeyUp(VK_SHIFT);
    if (key.alt) KeyUp(VK_MENU);
    if (key.ctrl) KeyUp(VK_CONTROL);
  }
  if (probe) DestroyWindow(probe);
}

}  // namespace plat::win
