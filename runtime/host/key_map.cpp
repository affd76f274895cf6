// Key combinations, the key-state table and key maps.
#include "runtime/host/key_map.h"

#include <cstring>

#include "platform/win/input.h"

namespace {

constexpr uint8_t kVkShift = 0x10;
constexpr uint8_t kVkControl = 0x11;
constexpr uint8_t kVkMenu = 0x12;
constexpr uint8_t kVkLShift = 0xA0;
constexpr uint8_t kVkLControl = 0xA2;
constexpr uint8_t kVkLMenu = 0xA4;
constexpr SHORT kKeyDownBit = 0x80;

bool IsDown(uint8_t code) { return (GetKeyState(code) & kKeyDownBit) != 0; }

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

int LookUpKeyName(std::u16string_view name) {
  for (const KeyNameRow& row : KeyNameTable) {
    if (EqualNoCase(row.name, name)) return row.code;
  }
  return -1;
}

}  // namespace

const std::array<KeyNameRow, 139> KeyNameTable = {{
    {u"LBUTTON", 0x01},   {u"RBUTTON", 0x02},    {u"CANCEL", 0x03},     {u"MBUTTON", 0x04},
    {u"BACK", 0x08},      {u"TAB", 0x09},        {u"CLEAR", 0x0C},      {u"RETURN", 0x0D},
    {u"PAUSE", 0x13},     {u"CAPITAL", 0x14},    {u"ESCAPE", 0x1B},     {u"CONVERT", 0x1C},
    {u"NONCONVERT", 0x1D}, {u"ACCEPT", 0x1E},    {u"MODECHANGE", 0x1F}, {u"SPACE", 0x20},
    {u"PRIOR", 0x21},     {u"NEXT", 0x22},       {u"END", 0x23},        {u"HOME", 0x24},
    {u"LEFT", 0x25},      {u"UP", 0x26},         {u"RIGHT", 0x27},      {u"DOWN", 0x28},
    {u"SELECT", 0x29},    {u"PRINT", 0x2A},      {u"EXECUTE", 0x2B},    {u"SNAPSHOT", 0x2C},
    {u"INSERT", 0x2D},    {u"DELETE", 0x2E},     {u"HELP", 0x2F},       {u"LWIN", 0x5B},
    {u"RWIN", 0x5C},      {u"APPS", 0x5D},       {u"NUMPAD0", 0x60},    {u"NUMPAD1", 0x61},
    {u"NUMPAD2", 0x62},   {u"NUMPAD3", 0x63},    {u"NUMPAD4", 0x64},    {u"NUMPAD5", 0x65},
    {u"NUMPAD6", 0x66},   {u"NUMPAD7", 0x67},    {u"NUMPAD8", 0x68},    {u"NUMPAD9", 0x69},
    {u"MULTIPLY", 0x6A},  {u"ADD", 0x6B},        {u"SEPARATOR", 0x6C},  {u"SUBTRACT", 0x6D},
    {u"DECIMAL", 0x6E},   {u"DIVIDE", 0x6F},     {u"F1", 0x70},         {u"F2", 0x71},
    {u"F3", 0x72},        {u"F4", 0x73},         {u"F5", 0x74},         {u"F6", 0x75},
    {u"F7", 0x76},        {u"F8", 0x77},         {u"F9", 0x78},         {u"F10", 0x79},
    {u"F11", 0x7A},       {u"F12", 0x7B},        {u"F13", 0x7C},        {u"F14", 0x7D},
    {u"F15", 0x7E},       {u"F16", 0x7F},        {u"F17", 0x80},        {u"F18", 0x81},
    {u"F19", 0x82},       {u"F20", 0x83},        {u"F21", 0x84},        {u"F22", 0x85},
    {u"F23", 0x86},       {u"F24", 0x87},        {u"NUMLOCK", 0x90},    {u"SCROLL", 0x91},
    {u"LSHIFT", 0xA0},    {u"RSHIFT", 0xA1},     {u"LCONTROL", 0xA2},   {u"RCONTROL", 0xA3},
    {u"LALT", 0xA4},      {u"RALT", 0xA5},       {u"PROCESSKEY", 0xE5}, {u"ATTN", 0xF6},
    {u"CRSEL", 0xF7},     {u"EXSEL", 0xF8},      {u"EREOF", 0xF9},      {u"PLAY", 0xFA},
    {u"ZOOM", 0xFB},      {u"NONAME", 0xFC},     {u"PA1", 0xFD},        {u"OEM_CLEAR", 0xFE},
    {u"0", 0x30},         {u"1", 0x31},          {u"2", 0x32},          {u"3", 0x33},
    {u"4", 0x34},         {u"5", 0x35},          {u"6", 0x36},          {u"7", 0x37},
    {u"8", 0x38},         {u"9", 0x39},          {u"A", 0x41},          {u"B", 0x42},
    {u"C", 0x43},         {u"D", 0x44},          {u"E", 0x45},          {u"F", 0x46},
    {u"G", 0x47},         {u"H", 0x48},          {u"I", 0x49},          {u"J", 0x4A},
    {u"K", 0x4B},         {u"L", 0x4C},          {u"M", 0x4D},          {u"N", 0x4E},
    {u"O", 0x4F},         {u"P", 0x50},          {u"Q", 0x51},          {u"R", 0x52},
    {u"S", 0x53},         {u"T", 0x54},          {u"U", 0x55},          {u"V", 0x56},
    {u"W", 0x57},         {u"X", 0x58},          {u"Y", 0x59},          {u"Z", 0x5A},
    {u";", 0xBA},         {u"=", 0xBB},          {u",", 0xBC},          {u"-", 0xBD},
    {u".", 0xBE},         {u"/", 0xBF},          {u"`", 0xC0},          {u"[", 0xDB},
    {u"\\", 0xDC},        {u"]", 0xDD},          {u"'", 0xDE},
}};

int ParseKeyCombination(std::u16string_view text, uint8_t codes[kKeyComboBytes], int* count) {
  std::memset(codes, 0, kKeyComboBytes);
  char16_t name[kKeyNameMax];
  int length = 0;
  int keys = 0;
  for (size_t i = 0;; ++i) {
    bool end = i >= text.size() || text[i] == 0;
    char16_t c = end ? 0 : text[i];
    if (!end && IsBlank(c)) continue;
    if (!end && c != u'+') {
      if (length + 1 >= kKeyNameMax) return 0;
      name[length++] = c;
      continue;
    }
    int code = length > 0 ? LookUpKeyName(std::u16string_view(name, length)) : -1;
    if (code < 0) return 0;
    if (keys == kKeyComboMaxKeys) return 0;  // a sixth key
    codes[keys++] = static_cast<uint8_t>(code);
    length = 0;
    if (end) break;
  }
  if (count) *count = keys;
  return 1;
}

CKeyStateTable::CKeyStateTable() {
  for (Entry& e : keys_) e = {-1, -1, false};
}

void CKeyStateTable::Unlink(uint8_t code) {
  Entry& e = keys_[code];
  if (!e.down) return;
  if (e.prev >= 0) keys_[e.prev].next = e.next; else first_ = e.next;
  if (e.next >= 0) keys_[e.next].prev = e.prev; else last_ = e.prev;
  e = {-1, -1, false};
  if (count_ > 0) --count_;
}

int CKeyStateTable::SetKey(UINT code_in, int down) {
  uint8_t code = static_cast<uint8_t>(code_in & 0xFF);
  switch (code) {
    case kVkShift: code = IsDown(kVkLShift) ? kVkLShift : kVkLShift + 1; break;
    case kVkControl: code = IsDown(kVkLControl) ? kVkLControl : kVkLControl + 1; break;
    case kVkMenu: code = IsDown(kVkLMenu) ? kVkLMenu : kVkLMenu + 1; break;
    case 0x15: case 0x17: case 0x18: case 0x19: return 0;  // input-method keys
    default: break;
  }
  Entry& e = keys_[code];
  if (down) {
    if (e.down) return 0;
    e = {-1, last_, true};
    if (last_ >= 0) keys_[last_].next = code; else first_ = code;
    last_ = code;
    ++count_;
    return 1;
  }
  if (!e.down) return 0;
  Unlink(code);
  return 1;
}

const uint8_t* CKeyStateTable::GetPressedKeys() {
  std::memset(pressed_.data(), 0, kKeyComboBytes);
  size_t n = 0;
  int16_t at = first_;
  while (at >= 0) {
    int16_t next = keys_[at].next;
    uint8_t code = static_cast<uint8_t>(at);
    if (IsDown(code)) pressed_[n++] = code;
    else Unlink(code);  // released while the window had no focus
    at = next;
  }
  pressed_[n] = 0;
  return pressed_.data();
}

int CKeyMapList::Add(std::u16string_view text, int continue_flag, IDispatch* function) {
  KeyMapEntry entry{};
  int count = 0;
  if (!ParseKeyCombination(text, entry.codes, &count) || count == 0) return 0;
  if (NodeOf(entry.codes, count)) return 0;
  entry.count = count;
  entry.continue_flag = continue_flag;
  entry.function = function;
  return list_.Insert(&entry) ? 1 : 0;
}

CItemNode* CKeyMapList::NodeOf(const uint8_t* codes, int count) const {
  for (CItemNode* n = list_.First(); n; n = n->next) {
    auto* e = static_cast<const KeyMapEntry*>(n->payload);
    if (e->count == count && std::memcmp(e->codes, codes, kKeyComboBytes) == 0) return n;
  }
  return nullptr;
}

const KeyMapEntry* CKeyMapList::Find(const uint8_t* pressed, int count) const {
  if (!pressed) return nullptr;
  CItemNode* n = NodeOf(pressed, count);
  return n ? static_cast<const KeyMapEntry*>(n->payload) : nullptr;
}

int CKeyMapList::IndexOf(const uint8_t* codes, int count) const {
  int i = 0;
  for (CItemNode* n = list_.First(); n; n = n->next, ++i) {
    auto* e = static_cast<const KeyMapEntry*>(n->payload);
    if (e->count == count && std::memcmp(e->codes, codes, kKeyComboBytes) == 0) return i;
  }
  return -1;
}

const KeyMapEntry* CKeyMapList::At(int index) const {
  int i = 0;
  for (CItemNode* n = list_.First(); n; n = n->next, ++i) {
    if (i == index) return static_cast<const KeyMapEntry*>(n->payload);
  }
  return nullptr;
}

int CKeyMapList::Remove(std::u16string_view text, IDispatch** function) {
  uint8_t codes[kKeyComboBytes];
  int count = 0;
  if (!ParseKeyCombination(text, codes, &count)) return 0;
  CItemNode* n = NodeOf(codes, count);
  if (!n) return 0;
  if (function) *function = static_cast<const KeyMapEntry*>(n->payload)->function;
  list_.Remove(n);
  return 1;
}
