#include "runtime/host/key_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/host/tests/key_state.h"

namespace {

std::vector<int> Parse(std::u16string_view text, bool* ok) {
  uint8_t codes[kKeyComboBytes];
  int count = -1;
  *ok = ParseKeyCombination(text, codes, &count) == 1;
  if (!*ok) return {};
  return std::vector<int>(codes, codes + count);
}

TEST(KeyCombination, ParseTable) {
  struct Case {
    std::u16string_view text;
    bool ok;
    std::vector<int> codes;
  };
  const Case cases[] = {
      {u"LCONTROL+F5", true, {0xA2, 0x74}},
      {u"lcontrol + f5", true, {0xA2, 0x74}},
      {u"LCONTROL+ F 5", true, {0xA2, 0x74}},
      {u"\tRalt\r\n+x", true, {0xA5, 0x58}},
      {u"LSHIFT+RSHIFT+OEM_CLEAR+;+\\", true, {0xA0, 0xA1, 0xFE, 0xBA, 0xDC}},
      {u"CONTROL+F5", false, {}},  // the general modifiers have no name
      {u"F5+", false, {}},
      {u"", false, {}},
      {u"+A", false, {}},
      {u"A+B+C+D+E+F", false, {}},  // six keys
      {u"SEPARATORXYZ", false, {}},  // 12 characters
      {u"SEPARATORXY", false, {}},   // 11 characters, unknown
      {u"MODECHANGE", true, {0x1F}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    bool ok = false;
    std::vector<int> codes = Parse(c.text, &ok);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(codes, c.codes);
  }
  EXPECT_EQ(KeyNameTable.size(), 139u);
  // Every row parses to its own code.
  for (const KeyNameRow& row : KeyNameTable) {
    bool ok = false;
    EXPECT_EQ(Parse(row.name, &ok), std::vector<int>{row.code});
  }
}

TEST(KeyStateTable, HeldOrderDecidesTheMatch) {
  HeldKeys held;
  CKeyMapList maps;
  ASSERT_EQ(maps.Add(u"LCONTROL+F5", 0, nullptr), 1);
  ASSERT_EQ(maps.Add(u"RCONTROL+F5", 1, nullptr), 1);

  CKeyStateTable table;
  held.Down({0x11, 0xA3});  // right control: GetKeyState says the left one is up
  EXPECT_EQ(table.SetKey(0x11, 1), 1);
  EXPECT_EQ(table.SetKey(0x11, 1), 0);  // already down
  held.Down({0x74});
  EXPECT_EQ(table.SetKey(0x74, 1), 1);
  const uint8_t* pressed = table.GetPressedKeys();
  EXPECT_EQ(std::vector<int>(pressed, pressed + 3), (std::vector<int>{0xA3, 0x74, 0}));
  const KeyMapEntry* hit = maps.Find(pressed, table.Count());
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->continue_flag, 1);

  // F5 first, then the control key: neither map.
  CKeyStateTable other;
  other.SetKey(0x74, 1);
  other.SetKey(0xA3, 1);
  pressed = other.GetPressedKeys();
  EXPECT_EQ(pressed[0], 0x74);
  EXPECT_EQ(maps.Find(pressed, other.Count()), nullptr);
}

TEST(KeyStateTable, KeysReleasedUnseenAreDroppedAndImeKeysIgnored) {
  HeldKeys held;
  CKeyStateTable table;
  held.Down({0x41, 0x42});
  table.SetKey(0x41, 1);
  table.SetKey(0x42, 1);
  EXPECT_EQ(table.SetKey(0x15, 1), 0);
  held.Up({0x41});  // released while the window had no focus
  EXPECT_EQ(table.Count(), 2);
  const uint8_t* pressed = table.GetPressedKeys();
  EXPECT_EQ(pressed[0], 0x42);
  EXPECT_EQ(pressed[1], 0);
  EXPECT_EQ(table.Count(), 1);
  EXPECT_EQ(table.SetKey(0x42, 0), 1);
  EXPECT_EQ(table.SetKey(0x42, 0), 0);
  EXPECT_EQ(table.Count(), 0);
}

TEST(KeyMapList, AddRemoveAndDuplicates) {
  CKeyMapList maps;
  EXPECT_EQ(maps.Add(u"A", 0, nullptr), 1);
  EXPECT_EQ(maps.Add(u"a", 0, nullptr), 0);
  EXPECT_EQ(maps.Add(u"CONTROL+A", 0, nullptr), 0);
  EXPECT_EQ(maps.Add(u"LALT+A", 0, nullptr), 1);
  uint8_t codes[kKeyComboBytes] = {0xA4, 0x41};
  EXPECT_EQ(maps.IndexOf(codes, 2), 1);
  EXPECT_EQ(maps.Remove(u"B"), 0);
  EXPECT_EQ(maps.Remove(u"A"), 1);
  EXPECT_EQ(maps.IndexOf(codes, 2), 0);
  EXPECT_EQ(maps.Count(), 1);
  maps.RemoveAll();
  EXPECT_EQ(maps.Count(), 0);
}

}  // namespace
