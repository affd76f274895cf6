// The masked edit's content model: the mask letters, typing over literals, the display with
// and without literals, deletion, completion, Text and Format in mask mode, the date and time
// checks with the repair of a date, the field orders and the input format.
#include "inputctl/maskedit/mask_edit_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/prompt_capture.h"

namespace {

CMaskEditModel WithMask(std::u16string_view mask) {
  CMaskEditModel model;
  model.has_focus = true;
  EXPECT_TRUE(model.PutFormat(mask));
  return model;
}

// Types each character at the caret, as the key handler does.
void Type(CMaskEditModel& model, std::u16string_view text) {
  for (char16_t c : text) {
    model.InsertChar(c);
    model.BuildDisplay();
  }
}

TEST(MaskEditModelTest, TypingFillsInputPositionsAndSkipsLiterals) {
  CMaskEditModel model = WithMask(u"##-##");
  ASSERT_TRUE(model.PutText(u"12"));
  EXPECT_EQ(model.Display(), u"12-__");
  EXPECT_EQ(model.Caret(), 3);  // the first position after the hyphen
  Type(model, u"3");
  EXPECT_EQ(model.Value(), u"123");
  EXPECT_EQ(model.Display(), u"12-3_");

  // On a literal: tried against the next input position, stored at the value index of the
  // input position before the literal.
  model.SetCaret(2);
  model.SetValueIndex(model.DisplayToValue(2));
  EXPECT_EQ(model.DisplayToValue(2), 1);
  Type(model, u"9");
  EXPECT_EQ(model.Value(), u"193");
}

TEST(MaskEditModelTest, MaskLettersAcceptTheirCharacters) {
  struct Case {
    std::u16string_view mask;
    int upper;
    std::u16string_view typed;
    std::u16string_view value;
  };
  const Case kCases[] = {
      {u"AAA", 1, u"a1b", u"AB"},   // letters upper-cased, the digit refused
      {u"aaa", 2, u"XyZ", u"xyz"},  // a lower-case mask letter is the upper-case one
      {u"99", 0, u" 1", u" 1"},     // 9 takes a blank
      {u"00", 0, u" 1", u"1"},      // 0 does not
      {u"ZZ", 0, u" q", u" q"},    {u"##", 0, u"-a", u"a"},
      {u"L#", 0, u"7", u"7"},  // a literal letter in front
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.mask.begin(), c.mask.end()));
    CMaskEditModel model = WithMask(c.mask);
    model.upper_flag = c.upper;
    Type(model, c.typed);
    EXPECT_EQ(model.Value(), c.value);
  }
}

TEST(MaskEditModelTest, PartMaskHidesItsDigits) {
  CMaskEditModel model = WithMask(u"***-****");
  EXPECT_EQ(model.Display(), u"***-****");  // without UsePartMask, * is a literal
  model.use_part_mask = true;
  model.PutText(u"1234567");
  EXPECT_EQ(model.Value(), u"1234567");
  EXPECT_EQ(model.Display(), u"***-****");
  EXPECT_EQ(model.GetText(), u"1234567");
}

TEST(MaskEditModelTest, PromptCharacterShowsAtEmptyPositions) {
  CMaskEditModel model = WithMask(u"##-##");
  model.prompt = u'#';
  model.PutText(u"1");
  EXPECT_EQ(model.Display(), u"1#-##");
  model.prompt = 0;  // an empty PromptChar: NUL ends the shown text
  model.PutText(u"1");
  EXPECT_EQ(std::u16string(model.Display().c_str()), u"1");
}

TEST(MaskEditModelTest, WithoutLiteralsTheDisplayEndsAfterTheValue) {
  CMaskEditModel model = WithMask(u"##-##-##");
  model.show_literal = false;
  model.has_focus = false;
  model.PutText(u"123");
  // The window is given the trimmed display; the buffer is then restored for editing.
  EXPECT_TRUE(model.Display().starts_with(u"12-3_"));
  model.BuildDisplay();
  EXPECT_EQ(model.Display(), u"12-3");
  // Focused, with the caret after the 3: one more position.
  model.has_focus = true;
  model.sel_start = model.sel_end = 4;
  model.BuildDisplay();
  EXPECT_EQ(model.Display(), u"12-3_");
  // Restored for editing: literals and prompts are back in the buffer.
  model.RestoreDisplay();
  EXPECT_TRUE(model.Display().starts_with(u"12-3_"));
}

TEST(MaskEditModelTest, DeletionLeavesHolesButNoTrailingPrompts) {
  CMaskEditModel model = WithMask(u"###");
  model.PutText(u"123");
  model.DeleteAt(1);
  EXPECT_EQ(model.Value(), u"1_3");
  model.DeleteAt(2);
  EXPECT_EQ(model.Value(), u"1");  // the hole before it goes too
  model.PutText(u"123");
  model.DeleteAt(2);
  EXPECT_EQ(model.Value(), u"12");

  model = WithMask(u"##-##");
  model.PutText(u"1234");
  model.DeleteRange(1, 4);  // over the hyphen
  EXPECT_EQ(model.Value(), u"1__4");
  EXPECT_EQ(model.ValueIndex(), 1);
  model.DeleteRange(3, 5);
  EXPECT_EQ(model.Value(), u"1");
}

TEST(MaskEditModelTest, CompletionFiresWhenEveryPositionIsFilled) {
  CMaskEditModel model = WithMask(u"##-##");
  std::vector<char16_t> fired;
  model.on_last_char = [&](char16_t c) { fired.push_back(c); };
  model.last_char_by_script = true;
  model.PutText(u"1234");
  EXPECT_EQ(fired, (std::vector<char16_t>{u'4'}));
  model.last_char_by_script = false;
  model.PutText(u"12");
  Type(model, u"3");
  EXPECT_EQ(model.CheckCompletion(u'3'), 0);
  Type(model, u"4");
  EXPECT_EQ(model.CheckCompletion(u'4'), 1);
}

TEST(MaskEditModelTest, TextAndFormatInMaskMode) {
  testkit::PromptCapture prompts;
  CMaskEditModel model = WithMask(u"##-##");
  model.PutText(u"1234");
  EXPECT_EQ(model.Display(), u"12-34");
  EXPECT_EQ(model.GetText(), u"1234");
  model.clip_mode = false;
  EXPECT_EQ(model.GetText(), u"12-34");
  // Too long: the length box, and nothing changes.
  EXPECT_FALSE(model.PutText(std::u16string(1024, u'1')));
  EXPECT_EQ(model.Value(), u"1234");
  ASSERT_FALSE(plat::PromptService::Records().empty());
  EXPECT_EQ(plat::PromptService::Records().back().caption, u"Text SizeOver");
  // A new mask re-types the value.
  model.clip_mode = true;
  ASSERT_TRUE(model.PutFormat(u"#/#/#/#"));
  EXPECT_EQ(model.Display(), u"1/2/3/4");
  EXPECT_FALSE(model.PutFormat(std::u16string(1025, u'#')));
  EXPECT_EQ(model.Mask(), u"#/#/#/#");
  // No mask: plain text.
  model = WithMask(u"");
  model.PutText(u"a-b");
  EXPECT_EQ(model.Display(), u"a-b");
}

// ---- Dates and times ----------------------------------------------------------------------

TEST(MaskEditDateTest, DigitsAreCheckedAgainstTheWholeDate) {
  struct Case {
    std::u16string_view typed;
    std::u16string_view value;
  };
  const Case kCases[] = {
      {u"20231", u"20231"},        // month tens 1
      {u"202313", u"20231"},       // month 13 refused at its units digit
      {u"2023023", u"202302"},     // February: day tens 0 to 2
      {u"20230229", u"2023022"},   // no February 29 in 2023
      {u"20240229", u"20240229"},  // but in 2024
      {u"20230431", u"2023043"},   // April has 30 days
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.typed.begin(), c.typed.end()));
    CMaskEditModel model = WithMask(u"YYYY-MM-DD");
    Type(model, c.typed);
    EXPECT_EQ(model.Value(), c.value);
  }
}

TEST(MaskEditDateTest, ARepairedDateClearsItsLaterFields) {
  CMaskEditModel model = WithMask(u"YYYY-MM-DD");
  model.PutText(u"20240229");
  EXPECT_EQ(model.Display(), u"2024-02-29");
  model.SetCaret(3);
  model.SetValueIndex(3);
  Type(model, u"3");
  EXPECT_EQ(model.Display(), u"2023-__-__");
  EXPECT_EQ(model.Caret(), 5);  // the first month position
  EXPECT_EQ(model.Value(), u"2023");

  model.date_modify = false;  // without repair the digit is refused
  model.PutText(u"20240229");
  model.SetCaret(3);
  model.SetValueIndex(3);
  Type(model, u"3");
  EXPECT_EQ(model.Display(), u"2024-02-29");
}

TEST(MaskEditDateTest, FieldOrdersAndInputFormats) {
  CMaskEditModel model;
  EXPECT_TRUE(model.PutFormat(u"MM/DD/YYYY"));
  EXPECT_TRUE(model.PutFormat(u"dd.mm.yyyy"));
  EXPECT_FALSE(model.PutFormat(u"YYYY/DD/MM"));  // refused: the format stays
  EXPECT_EQ(model.Mask(), u"DD.MM.YYYY");

  model = WithMask(u"YYYY-MM-DD");
  model.PutText(u"2024-01-31");
  EXPECT_EQ(model.Display(), u"2024-01-31");
  model.PutText(u"20240131");
  EXPECT_EQ(model.Display(), u"2024-01-31");
  model.input_format_text = true;
  EXPECT_EQ(model.GetText(), u"20240131");
  model.input_format_text = false;
  // A new date format re-lays the date out.
  ASSERT_TRUE(model.PutFormat(u"DD.MM.YYYY"));
  EXPECT_EQ(model.Display(), u"31.01.2024");

  model = WithMask(u"YYYY-MM-DD");
  model.input_format = u"YYMMDD";
  model.PutText(u"240131");
  EXPECT_EQ(model.Display(), u"__24-01-31");  // the century is not completed

  EXPECT_EQ(DateFieldIndex(u"YYYY-MM-DD", u'D'), 6);
  EXPECT_EQ(DateFieldIndex(u"HH:NN", u'Y'), 0);
  EXPECT_EQ(ReorderDateDigits(u"YYYY-MM-DD", u"DDMMYYYY", u"2024-01-31", u'_'), u"31012024");
}

TEST(MaskEditDateTest, HoursMinutesAndSeconds) {
  struct Case {
    std::u16string_view mask;
    std::u16string_view typed;
    std::u16string_view value;
  };
  const Case kCases[] = {
      {u"HH:NN", u"2400", u"2400"},        // 24:00 is the latest time
      {u"HH:NN", u"2401", u"240"},         // then minutes are 0
      {u"HH:NN", u"2561", u"21"},          // 25 and 26 refused at the hour's units digit
      {u"HH:NN:SS", u"235960", u"23590"},  // a second's tens digit 6 is refused
      {u"hh", u"13", u"1"},                // 12-hour clock
      {u"hh", u"00", u"00"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.typed.begin(), c.typed.end()));
    CMaskEditModel model = WithMask(c.mask);
    Type(model, c.typed);
    EXPECT_EQ(model.Value(), c.value);
  }
  // A new value may be 24:00 again: the checks read the display, not old digits.
  CMaskEditModel model = WithMask(u"HH:NN");
  model.PutText(u"1230");
  model.PutText(u"2400");
  EXPECT_EQ(model.Value(), u"2400");
}

TEST(MaskEditDateTest, FocusLossClearsAnEditedDateThatIsNoDate) {
  CMaskEditModel model = WithMask(u"YYYY-MM-DD");
  model.PutText(u"20230230");
  EXPECT_EQ(model.Display(), u"2023-02-30");  // a put date is shown as it is
  model.FocusLossCheck(false);                // nobody edited it: it stays
  EXPECT_EQ(model.Display(), u"2023-02-30");
  model.FocusLossCheck(true);
  EXPECT_EQ(model.Display(), u"____-__-__");
  EXPECT_TRUE(model.Value().empty());
}

TEST(MaskEditDateTest, ConvertDateLaysOutTheFields) {
  EXPECT_EQ(ConvertDate(u"YYYYMMDD", u"YYYY-MM-DD", u"20240131", u'_'), u"2024-01-31");
  EXPECT_EQ(ConvertDate(u"YYYYMMDD", u"DD.MM.YY", u"20240131", u'_'), u"31.01.24");
  EXPECT_EQ(ConvertDate(u"YYYYMMDD", u"YYYY-MM-DD", u"2024", u'_'), u"2024");
  EXPECT_TRUE(IsValidDate(2000, 2, 29));
  EXPECT_FALSE(IsValidDate(1900, 2, 29));
  EXPECT_FALSE(IsValidDate(10000, 1, 1));
  EXPECT_TRUE(IsValidMonthDay(2, 29));
  EXPECT_FALSE(IsValidMonthDay(4, 31));
}

TEST(MaskEditModelTest, TextsEndAtTheirFirstNul) {
  testkit::PromptCapture prompts;
  CMaskEditModel model;
  // A NUL ends the format as it ends the length check: the long rest is not taken.
  std::u16string format = u"##";
  format.push_back(u'\0');
  format.append(2000, u'#');
  ASSERT_TRUE(model.PutFormat(format));
  EXPECT_EQ(model.Mask(), u"##");
  std::u16string text = u"12";
  text.push_back(u'\0');
  text.append(2000, u'9');
  model.PutFormat(u"");
  ASSERT_TRUE(model.PutText(text));
  EXPECT_EQ(model.Value(), u"12");
  EXPECT_TRUE(model.NumPutText(text));
  EXPECT_EQ(model.NumGetText(), u"12");
}

}  // namespace
