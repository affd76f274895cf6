// DECODE sentences: the condition and keyed forms, operators and their precedence, the
// messages of malformed sentences, and bounds on hostile ones.
#include "runtime/convert/decode.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Variables: texts from a map; a name starting with "n_" answers a number.
struct Vars {
  std::map<std::u16string, std::u16string> texts;
  static void Resolve(void* user, DecodeOperand* record, CDecodeEvaluator* evaluator) {
    auto* self = static_cast<Vars*>(user);
    const std::u16string name(record->View());
    if (name.rfind(u"n_", 0) == 0) {
      evaluator->SetNumber(record, 7);
      return;
    }
    auto it = self->texts.find(name);
    if (it != self->texts.end()) evaluator->SetText(record, it->second);
  }
};

struct Outcome {
  HRESULT hr;
  VARTYPE vt;
  double number;
  std::u16string text;  // the text result, or the message on failure
};

Outcome Evaluate(CDecodeEvaluator& decode, std::u16string_view sentence, Vars* vars = nullptr) {
  Vars none;
  VARIANT v;
  const HRESULT hr = decode.Evaluate(sentence, &Vars::Resolve, vars ? vars : &none, &v);
  Outcome out{hr, v.vt, 0, {}};
  if (FAILED(hr)) {
    out.text = std::u16string(decode.Message());
  } else if (v.vt == VT_R8) {
    out.number = v.dblVal;
  } else if (v.vt == VT_BSTR) {
    out.text = std::u16string(plat::BstrView(v.bstrVal));
  }
  VariantClear(&v);
  return out;
}

TEST(Decode, NumberResults) {
  struct Case {
    std::u16string_view sentence;
    double number;
  };
  const Case kCases[] = {
      {u"DECODE[7 % 2]", 1},
      {u"DECODE[(0-1) | 0]", 4294967295.0},
      {u"DECODE[1 + 2 * 3]", 7},
      {u"DECODE[(1 + 2) * 3]", 9},
      {u"DECODE[10 - 4 - 3]", 3},  // equal precedence groups from the left
      {u"DECODE[6 & 3 ^ 1]", 3},   // (6 & 3) ^ 1
      {u"DECODE[1 2 + 1]", 13},    // blanks are skipped: 12 + 1
      {u"DECODE[abc + 1]", 1},     // a bare word is the number 0
      {u"DECODE[2 > 1 && 3 >= 3]", 1},
      {u"DECODE[2 < 1 || 0]", 0},
      {u"DECODE[$n_x == 7]", 1},
      {u"  decode[\t'B' == 'b']", 1},  // texts compare without regard to case
      {u"DECODE['a' < 'b']", 1},
      {u"DECODE['a' != 'a']", 0},
      {u"DECODE[$missing < 'a']", 1},  // an absent text is less than any present one
      {u"DECODE[$missing == $missing2]", 1},
      {u"DECODE['abc' @ 'b']", 1},
      {u"DECODE['abc' @ 'B']", 0},  // containment is exact
      {u"DECODE['abc' @ '']", 1},   // an empty right text is in every non-empty left
      {u"DECODE['' @ '']", 0},
      {u"DECODE[$missing @ 'a']", 0},
      {u"DECODE[1e300 * 1e300 % 3]", 0},  // no undefined conversion for huge values
      {u"DECODE[1 + 1)]", 2},             // a lone ")" ends the sentence without cases
  };
  CDecodeEvaluator decode;
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.sentence.begin(), c.sentence.end()));
    const Outcome o = Evaluate(decode, c.sentence);
    ASSERT_EQ(o.hr, S_OK) << std::string(o.text.begin(), o.text.end());
    EXPECT_EQ(o.vt, VT_R8);
    EXPECT_EQ(o.number, c.number);
  }
}

TEST(Decode, ConditionAndKeyedForms) {
  CDecodeEvaluator decode;
  Vars vars;
  const std::u16string_view page = u"Decode[$componentset == 'unicode', 1, 0]";
  vars.texts[u"componentset"] = u"unicode";
  EXPECT_EQ(Evaluate(decode, page, &vars).number, 1);
  vars.texts[u"componentset"] = u"ansi";
  EXPECT_EQ(Evaluate(decode, page, &vars).number, 0);

  const std::u16string_view keyed = u"DECODE[$a, 'x':1, 'y':2, 3]";
  vars.texts[u"a"] = u"y";
  EXPECT_EQ(Evaluate(decode, keyed, &vars).number, 2);
  vars.texts[u"a"] = u"z";
  EXPECT_EQ(Evaluate(decode, keyed, &vars).number, 3);
  vars.texts[u"a"] = u"Y";  // keys match character for character
  EXPECT_EQ(Evaluate(decode, keyed, &vars).number, 3);

  // Case values keep their blanks; variables in values are resolved.
  Outcome o = Evaluate(decode, u"DECODE[1, 'a' , b]");
  EXPECT_EQ(o.vt, VT_BSTR);
  EXPECT_EQ(o.text, u"a ");
  vars.texts[u"cls"] = u"AF98";
  EXPECT_EQ(Evaluate(decode, u"DECODE[2 > 1, $cls, 'x']", &vars).text, u"AF98");
  // A text selector takes the second case; no second case gives nothing.
  EXPECT_EQ(Evaluate(decode, u"DECODE['t', 'first', 'second']").text, u"second");
  EXPECT_EQ(Evaluate(decode, u"DECODE[0, 'first']").vt, VT_EMPTY);
  // Number keys; no match without a default gives nothing.
  EXPECT_EQ(Evaluate(decode, u"DECODE[2, 1:'one', 2:'two']").text, u"two");
  EXPECT_EQ(Evaluate(decode, u"DECODE[5, 1:'one', 2:'two']").vt, VT_EMPTY);
  // Escapes in literals; no cases: the selector itself.
  EXPECT_EQ(Evaluate(decode, u"DECODE[1, 'it\\'s', 'x']").text, u"it's");
  EXPECT_EQ(Evaluate(decode, u"DECODE['just text']").text, u"just text");
}

TEST(Decode, Failures) {
  struct Case {
    std::u16string_view sentence;
    std::u16string_view message;
  };
  const Case kCases[] = {
      {u"DECOD[1]", u"Decode Sentence did not start"},
      {u"DECODE 1]", u"Decode Sentence did not start"},
      {u"", u"Decode Sentence did not start"},
      {u"DECODE[1 + 2", u"This Sentence does not completed"},
      {u"DECODE['open", u"This Sentence does not completed"},
      {u"DECODE[1, 'a', 'b'", u"Syntax Error : Does Not Found DECODE_PACKAGE_END_SYMBOL"},
      {u"DECODE[1 + (2 ]", u"It is an expression which goes wrong"},
      {u"DECODE[1 2 3 ( 4 ]", u"There are data that are not yet processed in STACK"},
      {u"DECODE[]", u"There are data that are not yet processed in STACK"},
      {u"DECODE[1 ! 2]", u"[Filter] != ???"},
      {u"DECODE[1 = 2]", u"[Filter] = Was used with independence"},
      {u"DECODE[1/0, 1, 2]", u"Division by zero"},
      {u"DECODE[7 % 0]", u"Division by zero"},  // fails instead of trapping
      {u"DECODE[-1]", u""},                     // the left operand is missing
      {u"DECODE['a' + 1]", u""},
      {u"DECODE[1 @ 'a']", u""},
  };
  CDecodeEvaluator decode;
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.sentence.begin(), c.sentence.end()));
    const Outcome o = Evaluate(decode, c.sentence);
    EXPECT_EQ(o.hr, E_FAIL);
    EXPECT_EQ(o.text, c.message);
  }
  // The evaluator is reusable after a failure.
  EXPECT_EQ(Evaluate(decode, u"DECODE[1+1]").number, 2);
  EXPECT_TRUE(decode.Message().empty());
}

TEST(Decode, HostileSentencesAreBounded) {
  CDecodeEvaluator decode;
  // Deeper than the operator stack: an error, not a silently wrong value.
  std::u16string deep = u"DECODE[";
  for (int i = 0; i < 100; ++i) deep += u"(";
  deep += u"1]";
  EXPECT_EQ(Evaluate(decode, deep).text, u"It is an expression which goes wrong");
  // Long chains and long texts are fine.
  std::u16string chain = u"DECODE[1";
  for (int i = 0; i < 5000; ++i) chain += u"+1";
  chain += u"]";
  EXPECT_EQ(Evaluate(decode, chain).number, 5001);
  const std::u16string big(40000, u'x');
  EXPECT_EQ(Evaluate(decode, u"DECODE['" + big + u"' @ 'xx']").number, 1);
  EXPECT_EQ(Evaluate(decode, u"DECODE[1, '" + big + u"', 'b']").text, big);
}

}  // namespace
