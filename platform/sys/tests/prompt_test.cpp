#include "platform/sys/prompt.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/sys/settings.h"
#include "testing/prompt_capture.h"

namespace {

using testkit::PromptCapture;

TEST(Prompt, DefaultAnswerIsTheFirstButtonOrTheSetting) {
  PromptCapture capture;
  struct Case {
    UINT type;
    const char* setting;  // "prompt_answer", null when not set
    int answer;
  };
  constexpr Case kCases[] = {
      {MB_OK, nullptr, IDOK},
      {MB_OKCANCEL | MB_ICONQUESTION, nullptr, IDOK},
      {MB_ABORTRETRYIGNORE, nullptr, IDABORT},
      {MB_YESNOCANCEL | MB_ICONWARNING, nullptr, IDYES},
      {MB_YESNO, nullptr, IDYES},
      {MB_RETRYCANCEL, nullptr, IDRETRY},
      {MB_CANCELTRYCONTINUE, nullptr, IDCANCEL},
      {MB_YESNO, "7", IDNO},
      {MB_YESNOCANCEL, "2", IDCANCEL},
      {MB_OK, "7", IDOK},        // not a button of the box: first button
      {MB_OKCANCEL, "x", IDOK},  // not a number
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << "type " << c.type << " setting " << (c.setting ? c.setting : "-"));
    std::optional<plat::settings::ScopedSetting> answer;
    if (c.setting) answer.emplace("prompt_answer", c.setting);
    EXPECT_EQ(MessageBoxW(nullptr, u"text", u"caption", c.type), c.answer);
  }
}

TEST(Prompt, RecordsEveryBoxAndAsksTheAnswerer) {
  std::vector<std::u16string> seen;
  PromptCapture capture([&](const plat::PromptRecord& r) {
    seen.push_back(r.text);
    return IDNO;
  });
  auto owner = reinterpret_cast<HWND>(uintptr_t{0x1234});
  EXPECT_EQ(MessageBoxW(owner, u"Save changes?", u"Form", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, nullptr, nullptr, MB_OK), IDNO);
  std::vector<plat::PromptRecord> records = capture.Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].owner, owner);
  EXPECT_EQ(records[0].text, u"Save changes?");
  EXPECT_EQ(records[0].caption, u"Form");
  EXPECT_EQ(records[0].type, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(records[1].text, u"");
  EXPECT_EQ(records[1].caption, u"Error");  // the platform's caption for a null one
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"Save changes?", u""}));

  capture.AnswerAlways(IDRETRY);
  EXPECT_EQ(MessageBoxW(nullptr, u"again", u"c", MB_RETRYCANCEL), IDRETRY);
  EXPECT_EQ(capture.Count(), 3u);
}

TEST(Prompt, EchoesOneUtf8LinePerBox) {
  bool echo_before = plat::PromptService::Echo();
  plat::PromptService::SetEcho(true);
  testing::internal::CaptureStderr();
  plat::PromptService::Show(nullptr, u"\uD55C\uAE00 first\r\nsecond\nthird", u"Title", MB_OK);
  // A text from outside (a URL of a request) never reaches the terminal as control bytes.
  plat::PromptService::Show(nullptr, u"file:///a\x1B]0;x\x07.pxm", u"T\x1B", MB_OK);
  // Quotes stay as they are (the line has no quoted field); a backslash is escaped, so that a
  // text's own "\x1B" does not read as an escape.
  plat::PromptService::Show(nullptr, u"The \"cabfiles\" folder: C:\\x1B\"", u"Q", MB_OK);
  std::string out = testing::internal::GetCapturedStderr();
  plat::PromptService::SetEcho(echo_before);
  EXPECT_EQ(out,
            "[Title] \xED\x95\x9C\xEA\xB8\x80 first second third\n"
            "[T\\x1B] file:///a\\x1B]0;x\\x07.pxm\n"
            "[Q] The \"cabfiles\" folder: C:\\x5Cx1B\"\n");
}

TEST(Prompt, CaptureRestoresEchoAndAnswerer) {
  plat::PromptService::SetEcho(true);
  plat::PromptService::SetAnswerer([](const plat::PromptRecord&) { return IDCANCEL; });
  {
    PromptCapture capture([](const plat::PromptRecord&) { return IDOK; });
    EXPECT_FALSE(plat::PromptService::Echo());
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", MB_OKCANCEL), IDOK);
  }
  EXPECT_TRUE(plat::PromptService::Echo());
  plat::PromptService::SetEcho(false);
  EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", MB_OKCANCEL), IDCANCEL);
  plat::PromptService::SetAnswerer(nullptr);
  plat::PromptService::ClearRecords();
}

TEST(Prompt, BoxesFromManyThreadsAreAllRecorded) {
  PromptCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 50; ++i) EXPECT_EQ(MessageBoxW(nullptr, u"x", u"y", MB_YESNO), IDYES);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(capture.Count(), 200u);
}

TEST(Prompt, AnswererMayShowAnotherBox) {
  PromptCapture capture;
  capture.Answer([](const plat::PromptRecord& r) {
    if (r.caption == u"outer") MessageBoxW(nullptr, u"inner", u"inner", MB_OK);
    return IDOK;
  });
  EXPECT_EQ(MessageBoxW(nullptr, u"outer", u"outer", MB_OK), IDOK);
  EXPECT_EQ(capture.Count(), 2u);
}

}  // namespace
