// The masked edit's numeric mode: decimal places, the integer digit limit with its sign,
// grouping and the caret, swapped separators, the typing filters, the range, deletion of the
// separator and the completion on focus loss.
#include <gtest/gtest.h>

#include <string>

#include "inputctl/maskedit/mask_edit_model.h"
#include "testing/prompt_capture.h"

namespace {

CMaskEditModel Numeric(LONG decimals, LONG max_length = 18) {
  CMaskEditModel model;
  model.window_exists = true;
  model.max_decimal_place = decimals;
  model.max_length = max_length;
  return model;
}

// Types at the caret, as the key path does (filters included).
void Type(CMaskEditModel& model, std::u16string_view text) {
  for (char16_t c : text) model.NumTypeChar(c);
}

TEST(NumericEditTest, DecimalPlacesAndTheDigitLimit) {
  struct Case {
    LONG decimals;
    LONG max_length;
    std::u16string_view typed;
    std::u16string_view value;
  };
  const Case kCases[] = {
      {0, 18, u"12.5", u"125"},          // "." refused
      {0, 3, u"12345", u"123"},          // three integer digits
      {0, 3, u"-12345", u"-123"},        // and the sign on top
      {2, 18, u".5", u"0.5"},            // a separator first gives 0.
      {2, 18, u"1.234", u"1.23"},        // the third decimal refused
      {-1, 18, u"1.23456", u"1.23456"},  // no limit
      {2, 18, u"-.5", u"-0.5"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.typed.begin(), c.typed.end()));
    CMaskEditModel model = Numeric(c.decimals, c.max_length);
    Type(model, c.typed);
    EXPECT_EQ(model.Value(), c.value);
  }
}

TEST(NumericEditTest, SeparatorInsideTheValueNeedsRoomForTheDecimals) {
  for (LONG decimals : {2L, 3L, -1L}) {
    SCOPED_TRACE(decimals);
    CMaskEditModel model = Numeric(decimals);
    Type(model, u"12345");
    model.SetValueIndex(2);
    model.sel_start = model.sel_end = 2;
    model.NumInsertChar(u'.');
    EXPECT_EQ(model.Value(), decimals == 3 ? u"12.345" : u"12345");
  }
}

TEST(NumericEditTest, GroupingAndTheCaret) {
  CMaskEditModel model = Numeric(3);
  Type(model, u"1234567");
  EXPECT_EQ(model.Display(), u"1,234,567");
  EXPECT_EQ(model.Caret(), 9);
  model.NumPutText(u"-1234567.891");
  EXPECT_EQ(model.Display(), u"-1,234,567.891");
  EXPECT_EQ(model.NumDisplayToValue(7), 5);  // two commas before position 7
  model.is_comma = false;
  model.NumBuildDisplay();
  EXPECT_EQ(model.Display(), u"-1234567.891");
}

TEST(NumericEditTest, ScriptTextUsesCommaAndPointWhateverTheSeparators) {
  CMaskEditModel model = Numeric(1);
  model.dec_sep = u',';
  model.thou_sep = u'.';
  model.NumPutText(u"1,234.5");
  EXPECT_EQ(model.Display(), u"1.234,5");
  EXPECT_EQ(model.NumGetText(), u"1234.5");
  model.clip_mode = false;
  EXPECT_EQ(model.NumGetText(), u"1,234.5");
}

TEST(NumericEditTest, TypingFilters) {
  CMaskEditModel model = Numeric(2);
  model.NumPutText(u"0");
  Type(model, u"5");  // after a lone 0 only the separator
  EXPECT_EQ(model.Value(), u"0");
  Type(model, u".5");
  EXPECT_EQ(model.Value(), u"0.5");

  model.NumPutText(u"-0");
  Type(model, u"7");
  EXPECT_EQ(model.Value(), u"-0");

  // A negative value takes nothing in front of its sign.
  model.NumPutText(u"-5");
  model.sel_start = model.sel_end = 0;
  model.SetValueIndex(0);
  Type(model, u"1");
  EXPECT_EQ(model.Value(), u"-5");
}

TEST(NumericEditTest, RangeSubstitutesItsDefault) {
  testkit::PromptCapture prompts;
  CMaskEditModel model = Numeric(0);
  ASSERT_TRUE(model.PutNumericRange(u"0~100:50"));
  EXPECT_TRUE(model.range.set);
  model.NumPutText(u"150");
  EXPECT_EQ(model.Value(), u"50");
  model.NumPutText(u"");
  Type(model, u"-");  // the minimum is 0: no sign first
  EXPECT_EQ(model.Value(), u"");
  // Ordinary ranges fit (the limit is 64 characters).
  ASSERT_TRUE(model.PutNumericRange(u"-10~100:0"));
  EXPECT_EQ(model.range.min, -10);
  EXPECT_TRUE(plat::PromptService::Records().empty());
  // A range of the wrong form changes nothing.
  model.PutNumericRange(u"5~1:3");
  EXPECT_EQ(model.range.min, -10);
  model.PutNumericRange(u"-~+:7");
  EXPECT_EQ(model.range.def, 7);
  EXPECT_FALSE(model.PutNumericRange(std::u16string(65, u'1')));
}

TEST(NumericEditTest, DeletingTheSeparatorMustLeaveRoomForTheMergedDigits) {
  for (LONG max_length : {4L, 5L}) {
    SCOPED_TRACE(max_length);
    CMaskEditModel model = Numeric(2, max_length);
    model.NumPutText(u"123.45");
    ASSERT_EQ(model.Value(), u"123.45");
    model.NumDeleteRange(3, 3);
    EXPECT_EQ(model.Value(), max_length == 4 ? u"123.45" : u"12345");
    EXPECT_EQ(model.DecimalCount(), max_length == 4 ? 3 : 0);
  }
  CMaskEditModel model = Numeric(2);
  model.NumPutText(u"1234.56");
  model.NumDeleteRange(0, 3);  // "1,2" of the display
  EXPECT_EQ(model.Value(), u"34.56");
}

TEST(NumericEditTest, FocusLossCompletesATrailingSeparator) {
  CMaskEditModel model = Numeric(2);
  Type(model, u"12.");
  model.NumFocusLoss();
  EXPECT_EQ(model.Value(), u"12.00");
  model = Numeric(-1);
  Type(model, u"12.");
  model.NumFocusLoss();
  EXPECT_EQ(model.Value(), u"12");
}

TEST(NumericEditTest, CompletionFiresAtTheLastPlace) {
  CMaskEditModel model = Numeric(1, 3);
  int fired = 0;
  model.on_last_char = [&](char16_t) { ++fired; };
  Type(model, u"123.");
  EXPECT_EQ(fired, 0);
  Type(model, u"4");
  EXPECT_EQ(fired, 1);
}

}  // namespace

TEST(NumericEditTest, ValueAndGroupedDisplayStayWithinTheTextLimit) {
  CMaskEditModel model;
  model.window_exists = true;
  model.max_length = 1023;
  model.max_decimal_place = -1;
  model.NumPutText(std::u16string(1023, u'9'));
  for (int i = 0; i < 10; ++i) model.NumTypeChar(u'9');
  EXPECT_LE(model.Display().size(), kMaskTextLimit);
  EXPECT_LE(model.Value().size(), kMaskTextLimit);
  model.NumTypeChar(u'.');
  for (int i = 0; i < 100; ++i) model.NumTypeChar(u'1');
  EXPECT_LE(model.Display().size(), kMaskTextLimit);
  EXPECT_LE(model.NumGetText().size(), kMaskTextLimit);
}
