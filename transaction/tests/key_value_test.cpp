// The list tokenizer, the string list readers, the server error row and the KeyValue grammar
// (both forms, the quarn_dataid4 conversion, the limits).
#include "transaction/key_value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transaction/list_token.h"

namespace {

std::vector<std::string> Tokens(CListTokenizer& t) {
  std::vector<std::string> out;
  while (auto token = t.NextListToken()) out.emplace_back(*token);
  return out;
}

std::vector<std::string> Entries(const CQuarnStrArray& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.GetCount(); ++i) out.push_back(list.GetAt(i));
  return out;
}

using Strings = std::vector<std::string>;

TEST(ListToken, TokensQuotesAndIndependentParses) {
  CListTokenizer a("Name = Value");
  EXPECT_EQ(Tokens(a), (Strings{"Name ", "=", " Value"}));
  CListTokenizer b(",x;y\n");
  EXPECT_EQ(Tokens(b), (Strings{",", "x", ";", "y", "\n"}));
  // Quotes do not protect delimiters; a token ending the text with a quote turns quote mode
  // on for the rest of this tokenizer only.
  CListTokenizer c("\"a,b\"");
  EXPECT_EQ(Tokens(c), (Strings{"\"a", ",", "b\""}));
  EXPECT_TRUE(c.InQuote());
  CListTokenizer fresh("x=1");
  EXPECT_FALSE(fresh.InQuote());
  EXPECT_EQ(Tokens(fresh), (Strings{"x", "=", "1"}));
}

TEST(ListToken, ListReaders) {
  struct Case {
    const char* text;
    bool groups;
    Strings entries;
    int result;
  };
  const Case cases[] = {
      {"A=1,B=2", false, {"A", "1", "B", "2"}, 1},
      {"A", false, {"A"}, 0},
      {"A:x", false, {"A"}, 0},
      {"(x,y),(z)", true, {"(x,y)", "(z)"}, 1},
      {"( a , b ),(c)", true, {"(a,b)", "(c)"}, 1},
      {"(x)y", true, {"(x)"}, 0},
      {"(a) , (b)", true, {"(a)"}, 1},
      {"(a),(b", true, {"(a)"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CQuarnStrArray list(CQuarnStrArray::kNameListCapacity);
    const int result = c.groups ? list.AddGroupList(c.text) : list.AddKeyValueList(c.text);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Entries(list), c.entries);
  }
}

TEST(ListToken, CapacityIsFixed) {
  CQuarnStrArray list(CQuarnStrArray::kNameListCapacity);
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(list.Add("x"));
  EXPECT_FALSE(list.Add("x"));
  EXPECT_EQ(list.GetCount(), 100);
  // A reader that meets a full list stops with 0: 51 pairs do not fit.
  std::string text;
  for (int i = 0; i < 51; ++i) text += (i ? "," : "") + std::string("s=d");
  CQuarnStrArray names(CQuarnStrArray::kNameListCapacity);
  EXPECT_EQ(names.AddKeyValueList(text), 0);
  EXPECT_EQ(names.GetCount(), 100);
}

TEST(ServerError, StoresCutCopiesAndKeepsOnEmpty) {
  CServerError e;
  EXPECT_FALSE(e.Type());
  EXPECT_EQ(e.SetType(3, u"ABCDEF"), CServerError::kStored);
  EXPECT_EQ(*e.Type(), u"ABC");
  EXPECT_EQ(e.SetCode(10, u"42"), CServerError::kStored);  // never beyond the text
  EXPECT_EQ(*e.Code(), u"42");
  EXPECT_EQ(e.SetCode(0, u"7"), CServerError::kEmpty);
  EXPECT_EQ(*e.Code(), u"42");
  EXPECT_EQ(e.SetMessage(u"bad row"), CServerError::kStored);
  EXPECT_EQ(e.SetMessage(u""), CServerError::kEmpty);
  EXPECT_EQ(*e.Message(), u"bad row");
  e.Free();
  EXPECT_FALSE(e.Type() || e.Code() || e.Message());
}

struct EntryView {
  int io;
  std::string service;
  std::string client;
  bool operator==(const EntryView&) const = default;
};

std::vector<EntryView> View(const TrKeyValueParse& p) {
  std::vector<EntryView> out;
  for (const auto& e : p.entries) out.push_back({e.io_flag, e.service_data_id, e.client_data_id});
  return out;
}

TEST(KeyValue, Grammar) {
  struct Case {
    std::u16string_view text;
    bool valid;
    std::vector<EntryView> entries;
    std::vector<std::pair<int, int>> infos;
  };
  const Case cases[] = {
      {u"SVC(I:a=ds1,O:b=ds2)", true, {{1, "a", "ds1"}, {0, "b", "ds2"}}, {{0, 2}}},
      {u"SVC ( I : a = ds1 )", true, {{1, "a", "ds1"}}, {{0, 1}}},
      {u"\tSVC(\tI:a=ds1\t)", true, {{1, "a", "ds1"}}, {{0, 1}}},
      {u"A(I:a=ds1) , B(I:b=ds2)", true, {{1, "a", "ds1"}}, {{0, 1}}},
      {u"A(I:a=ds1),B(I:b=ds2,O:c=ds1)",
       true,
       {{1, "a", "ds1"}, {1, "b", "ds2"}, {0, "c", "ds1"}},
       {{0, 1}, {1, 3}}},
      {u"SVC(Input:a=ds1)", true, {{1, "a", "ds1"}}, {{0, 1}}},
      {u"SVC(i:a=ds1)", false, {}, {}},
      {u"SVC(I:a=ds1)(O:b=ds2)", false, {}, {}},
      {u"SVC(I:a)", false, {}, {}},
      {u"SVC(I:a=ds1;O:b=ds2)", false, {}, {}},
      {u"SVC(I:a=ds1", true, {}, {}},  // an unclosed call is dropped
      {u"SVC(I:a=NULL)", true, {{1, "a", "NULL"}}, {{0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    const TrKeyValueParse p = ParseKeyValueText(c.text, u"kn", 949, 949);
    EXPECT_TRUE(p.parsed);
    EXPECT_TRUE(p.new_syntax);
    EXPECT_EQ(p.valid, c.valid);
    if (!c.valid) {
      EXPECT_EQ(p.error_detail,
                u"Usage)\n ServiceName(I:ServiceDataSetID=ClientDataSetID[,{I|O}:"
                u"ServiceDataSetID=ClientDataSetID])\nKeyValue=" +
                    std::u16string(c.text));
      continue;
    }
    EXPECT_EQ(View(p), c.entries);
    std::vector<std::pair<int, int>> infos;
    for (const auto& i : p.infos) infos.emplace_back(i.start_index, i.end_index);
    EXPECT_EQ(infos, c.infos);
  }
  const TrKeyValueParse two = ParseKeyValueText(u"OrderSave(I:m=ds),Log(I:l=dl)", u"", 949, 949);
  ASSERT_EQ(two.infos.size(), 2u);
  EXPECT_EQ(two.infos[0].function_id, u"OrderSave");
  EXPECT_EQ(two.infos[1].function_id, u"Log");
  EXPECT_TRUE(two.entries[0].IsNullBinding() == false);
  EXPECT_TRUE(ParseKeyValueText(u"S(O:x=null)", u"", 949, 949).entries[0].IsNullBinding());
}

TEST(KeyValue, LegacyFormAndConversion) {
  TrKeyValueParse plain = ParseKeyValueText(u"save1=dsA,save2=dsB", u"names", 949, 949);
  EXPECT_TRUE(plain.valid);
  EXPECT_FALSE(plain.new_syntax);
  EXPECT_EQ(Entries(plain.legacy_names), (Strings{"save1", "dsA", "save2", "dsB"}));

  TrKeyValueParse bad = ParseKeyValueText(u"A:x", u"names", 949, 949);
  EXPECT_FALSE(bad.valid);
  EXPECT_EQ(bad.error_detail,
            u"Usage)\n ServiceName=DataSetID,[ServiceName=DataSetID]\n"
            u"KeyValue=[A:x]");

  TrKeyValueParse empty = ParseKeyValueText(u"", u"names", 949, 949);
  EXPECT_FALSE(empty.parsed);

  TrKeyValueParse conv = ParseKeyValueText(u"s1=dsA,s2=dsB", u"QUARN_DATAID4", 949, 949);
  EXPECT_TRUE(conv.valid);
  EXPECT_TRUE(conv.new_syntax);
  EXPECT_EQ(conv.normalised, u"s1(I:input1=dsA),s2(I:input1=dsB)");
  EXPECT_EQ(View(conv), (std::vector<EntryView>{{1, "input1", "dsA"}, {1, "input1", "dsB"}}));

  // Beyond the limits: a converted text over 2047 bytes, more than 30 calls.
  std::u16string long_text;
  for (int i = 0; i < 40; ++i) long_text += (i ? u"," : u"") + std::u16string(40, u'n') + u"=d";
  EXPECT_FALSE(ParseKeyValueText(long_text, u"quarn_dataid4", 949, 949).valid);
  std::u16string calls;
  for (int i = 0; i < 31; ++i) calls += (i ? u"," : u"") + std::u16string(u"S(I:a=d)");
  EXPECT_FALSE(ParseKeyValueText(calls, u"", 949, 949).valid);
  calls = calls.substr(0, calls.size() - 9);
  EXPECT_TRUE(ParseKeyValueText(calls, u"", 949, 949).valid);
}

TEST(KeyValue, EntryBuffers) {
  CTrDataSetEntry e;
  const uint8_t bytes[] = {1, 2, 3};
  EXPECT_EQ(e.Store(bytes, 3, 5), 1);
  EXPECT_EQ(e.status, CTrDataSetEntry::kRead);
  EXPECT_EQ(e.GetLength(), 3);
  EXPECT_EQ(e.value, 5);
  e.status = CTrDataSetEntry::kNone;
  EXPECT_EQ(e.Store(bytes, 0, 5), 1);  // a length of 0 keeps the status
  EXPECT_EQ(e.status, CTrDataSetEntry::kNone);
  EXPECT_EQ(e.GetData(), nullptr);

  struct Frame {
    const char* position;
    const char* kind;
    int result, pos, k;
  };
  const Frame frames[] = {{"S", "F", 1, 0, 1}, {"C", "F", 1, 1, 1}, {"F", "F", 1, 2, 1},
                          {"F", "A", 1, 2, 0}, {"S", "A", 1, 0, 0}, {"C", "A", 0, 0, 0},
                          {"S", "X", 0, 0, 0}};
  for (const Frame& f : frames) {
    SCOPED_TRACE(std::string(f.position) + f.kind);
    CTrDataSetEntry entry;
    EXPECT_EQ(entry.StoreFrame(bytes, 3, f.position, f.kind), f.result);
    if (!f.result) continue;
    EXPECT_EQ(entry.position, f.pos);
    EXPECT_EQ(entry.kind, f.k);
    EXPECT_EQ(entry.value, CTrDataSetEntry::kReplyValue);
  }
  e.Store(bytes, 3, 1);
  e.io_flag = CTrDataSetEntry::kOutput;
  e.Reset();
  EXPECT_EQ(e.GetLength(), 0);
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.io_flag, CTrDataSetEntry::kOutput);
}

}  // namespace
