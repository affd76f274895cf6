// The length check's message box, read back from the prompt service.
#include "common/max_length.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/prompt_capture.h"

namespace {

TEST(CheckMaxLength, PassesUpToTheLimit) {
  testkit::PromptCapture prompts;
  EXPECT_EQ(CheckMaxLength(nullptr, 0, u"ServerIP"), 0);
  EXPECT_EQ(CheckMaxLength(u"", 0, u"ServerIP"), 0);
  EXPECT_EQ(CheckMaxLength(u"abc", 3, u"ServerIP"), 0);
  EXPECT_EQ(prompts.Count(), 0u);
}

TEST(CheckMaxLength, TooLongShowsTheBox) {
  testkit::PromptCapture prompts;
  EXPECT_EQ(CheckMaxLength(u"abcd", 3, u"ServerIP"), 1);
  auto records = prompts.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].owner, nullptr);
  EXPECT_EQ(records[0].type, MB_OK);
  EXPECT_EQ(records[0].caption, u"ServerIP SizeOver");
  EXPECT_EQ(records[0].text, u"ServerIP 길이가 3 이상이 될 수 없습니다.");
}

TEST(CheckMaxLength, LongFieldNamesAreCutToTheBoxLimits) {
  testkit::PromptCapture prompts;
  std::u16string name(300, u'n');
  EXPECT_EQ(CheckMaxLength(u"ab", 1, name.c_str()), 1);
  auto records = prompts.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, name.substr(0, 255));
  EXPECT_EQ(records[0].caption, name.substr(0, 127));
}

}  // namespace
