// The BindInfo reader (records, keywords and synonyms, separators, where attributes count)
// and the decimal text of shown cells.
#include "datactl/binder/bind_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One entry as the reader leaves it: kind, then the fields, then the two flags.
std::string Describe(const CBindInfoEntry& e) {
  auto t = [](const std::u16string& s) { return std::string(s.begin(), s.end()); };
  std::string out = e.kind == CBindInfoEntry::kTwoWay ? "C" : "S";
  for (const auto& [name, value] : {std::pair{"col", &e.Col},
                                    {"ctrl", &e.Ctrl},
                                    {"param", &e.Param},
                                    {"action", &e.Action},
                                    {"limit", &e.Limit},
                                    {"disable", &e.Disable},
                                    {"enable", &e.Enable}}) {
    if (!value->empty()) out += std::string(" ") + name + "=" + t(*value);
  }
  if (e.read_only) out += " ro";
  if (e.numeric_check_box) out += " num";
  return out;
}

std::vector<std::string> Read(std::u16string_view text) {
  BindEntries entries;
  ParseBindInfo(text, &entries);
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(Describe(*e));
  return out;
}

TEST(BindInfoReader, RecordsKeywordsAndWhereAttributesCount) {
  struct Case {
    std::u16string_view text;
    std::vector<std::string> entries;
  };
  const Case kCases[] = {
      {u"<C>Col=NAME Ctrl=txtName Param=value</C>", {"C col=NAME ctrl=txtName param=value"}},
      {u"<S>Col=NAME Ctrl=txtName Param=value</S>", {"S col=NAME ctrl=txtName param=value"}},
      // Lower case, synonyms, and "," ";" ":" between attributes read the same.
      {u"<c>col=NAME,obj=txtName;val=value</c>", {"C col=NAME ctrl=txtName param=value"}},
      {u"<s>data=NAME:object=txtName:value=value</s>", {"S col=NAME ctrl=txtName param=value"}},
      {u"<C>fld=A control=b param=c run=go size=len disabled=off enabled=on</C>",
       {"C col=A ctrl=b param=c action=go limit=len disable=off enable=on"}},
      {u"<C>column=A invoke=x width=w Disable=d Enable=e action=y</C>",
       {"C col=A action=y limit=w disable=d enable=e"}},
      // Records are separated by line breaks; each keeps its own attributes.
      {u"<C>Col=A Ctrl=a Param=value</C>\r\n<S>Col=B Ctrl=b Param=checked</S>",
       {"C col=A ctrl=a param=value", "S col=B ctrl=b param=checked"}},
      // A key inside the opening tag's brackets is lost.
      {u"<C Col=A>Ctrl=a Param=value</C>", {"C ctrl=a param=value"}},
      // A closing tag of another name ends the record; keys after it are ignored.
      {u"<C>Col=A</X>Ctrl=a Param=value</C>", {"C col=A"}},
      // Another opening tag leaves the record open.
      {u"<C><X>Col=A</C>", {"C col=A"}},
      // Keys outside any record, unknown keys, and no record at all.
      {u"Col=A <C>Ctrl=a Colour=red</C> Param=p", {"C ctrl=a"}},
      {u"<X>Col=A</X>", {}},
      {u"", {}},
      // A repeated key overwrites; a key without value clears a text.
      {u"<C>Col=A Col=B Ctrl=x Ctrl</C>", {"C col=B"}},
      // "'quoted value'" keeps its blanks.
      {u"<C>Col='A B' Ctrl=\"x y\"</C>", {"C col=A B ctrl=x y"}},
      // ReadOnly: set without value or with anything but "false"; cleared by "FALSE".
      {u"<C>ReadOnly</C><C>read=yes</C><C>ReadOnly=FALSE</C><C>readonly=0</C>",
       {"C ro", "C ro", "C", "C ro"}},
      // numericforcheckbox: set only by "true" in any case.
      {u"<C>NumericForCheckBox=TRUE</C><C>numericforcheckbox</C><C>numericforcheckbox=1</C>",
       {"C num", "C", "C"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(Read(c.text), c.entries);
  }
}

TEST(BindInfoReader, NewEntriesStartUnresolved) {
  BindEntries entries;
  ParseBindInfo(u"<C>Col=A Ctrl=a Param=value</C>", &entries);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]->column_index, -1);
  EXPECT_EQ(entries[0]->column_type, 1);
  EXPECT_EQ(entries[0]->column_size, 256);
  EXPECT_EQ(entries[0]->object, nullptr);
  EXPECT_EQ(entries[0]->cookie, 0u);
}

TEST(FormatDecimal, CutNotRoundedAndTrimming) {
  constexpr LONG kTrim = 0x7FFF0000;
  struct Case {
    double value;
    LONG decimals;
    std::u16string_view text;
  };
  const Case kCases[] = {
      {1.235, 2, u"1.23"},  // the extra digit is cut off
      {-0.5, 2, u"-0.50"},  // padded, sign kept
      {0.999, 1, u"1.0"},   // the extra digit rounds first
      {12.345, 2, u"12.34"},
      {7, 0, u"7"},  // no decimals: no point
      {0.04, 0, u"0"},
      {1.5, kTrim | 3, u"1.5"},  // trimming drops trailing zeros
      {2, kTrim | 3, u"2"},      // and a lone point
      {-1.25, kTrim | 3, u"-1.25"},
      {2.5, -1, u"2.500000"},                  // a negative count: "%lf"
      {1e20, 2, u"100000000000000000000.00"},  // long numbers are kept whole
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(FormatDecimal(c.value, c.decimals), c.text);
  }
}

}  // namespace
