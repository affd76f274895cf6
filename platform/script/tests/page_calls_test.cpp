// The page call reader: the top-level calls with literal arguments that a page's script
// makes are kept in order; everything else is skipped whole.
#include "platform/script/page_calls.h"

#include <gtest/gtest.h>

namespace plat::script {
namespace {

std::u16string Describe(const PageCall& c) {
  std::u16string out = c.result.empty() ? u"" : c.result + u"=";
  out += c.object + u"." + c.member + u"(";
  for (size_t i = 0; i < c.args.size(); ++i) {
    if (i) out += u",";
    const VARIANT& v = c.args[i];
    switch (v.vt) {
      case VT_BSTR:
        out += u"'" + std::u16string(BstrView(v.bstrVal)) + u"'";
        break;
      case VT_I4:
        out += u"i" + NumberToText(v.lVal);
        break;
      case VT_R8:
        out += u"r" + NumberToText(v.dblVal);
        break;
      case VT_BOOL:
        out += v.boolVal ? u"T" : u"F";
        break;
      case VT_NULL:
        out += u"null";
        break;
      default:
        out += u"?";
    }
  }
  return out + u")@" + NumberToText(c.line);
}

std::vector<std::u16string> Read(std::u16string_view text, size_t* skipped = nullptr) {
  PageCalls calls = ReadPageCalls(text);
  if (skipped) *skipped = calls.skipped;
  std::vector<std::u16string> out;
  for (const auto& c : calls.calls) out.push_back(Describe(c));
  return out;
}

TEST(PageCalls, KeepsTopLevelCallsWithLiteralsAndSkipsTheRest) {
  const std::u16string_view text =
      u"var frame = null;\n"
      u"try { frame = window.external.GetFrame(window); } catch (e) { frame = null; }\n"
      u"function _include(nUrl) { frame.CloseFrame(); }\n"
      u"frame.CreateFrameset('main', \"\", '200,*');\n"
      u"var set = frame.CreateFrameset('cols')\n"
      u"set.AddFrame('menu', 'menu.pxm', 200, -1.5, true, false, null)\n"
      u"/* a comment; frame.Hidden(); */ frame.Title = 'x';\n"
      u"frame.SetEvent('OnClose', onClose);\n"
      u"frame.CreateFrame('it\\'s', 'a\\u0041\\x42\\n', 1e3, 4294967296); // done\n"
      u"window.onload = function () { frame.Never(); };\n";
  size_t skipped = 0;
  EXPECT_EQ(Read(text, &skipped),
            (std::vector<std::u16string>{
                u"frame.CreateFrameset('main','','200,*')@4", u"set=frame.CreateFrameset('cols')@5",
                u"set.AddFrame('menu','menu.pxm',i200,r-1.5,T,F,null)@6",
                u"frame.CreateFrame('it's','aAB\n',i1000,r4294967296)@9"}));
  // var frame; try; catch; function; frame.Title = ...; SetEvent with a name; window.onload.
  EXPECT_EQ(skipped, 7u);
}

TEST(PageCalls, BrokenOrOverlongStatementsAreSkipped) {
  struct Case {
    std::u16string_view text;
    size_t calls;
  };
  const Case kCases[] = {
      {u"frame.A('unterminated);\nframe.B();", 0},  // the open bracket takes the rest
      {u"frame.A(1,);", 0},
      {u"frame.A(0x1F);", 0},
      {u"frame.A(1 2);", 0},
      {u"frame.A(f(1));", 0},
      {u"frame.A(1)\n.B(2);", 0},
      {u"{ frame.A(); } frame.B();", 1},
      {u"frame.A('\\u00');", 0},
      {u"/* never closed frame.A();", 0},
      {u"", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(ReadPageCalls(c.text).calls.size(), c.calls);
  }
}

TEST(PageCalls, BoundsOnCallsArgumentsAndTexts) {
  std::u16string many;
  for (size_t i = 0; i < kMaxPageCalls + 5; ++i) many += u"frame.A();\n";
  PageCalls calls = ReadPageCalls(many);
  EXPECT_EQ(calls.calls.size(), kMaxPageCalls);
  EXPECT_EQ(calls.skipped, 5u);

  auto args = [](size_t n) {
    std::u16string s = u"frame.A(";
    for (size_t i = 0; i < n; ++i) s += i ? u",1" : u"1";
    return s + u");";
  };
  EXPECT_EQ(ReadPageCalls(args(kMaxPageCallArgs)).calls.size(), 1u);
  EXPECT_EQ(ReadPageCalls(args(kMaxPageCallArgs + 1)).calls.size(), 0u);

  std::u16string longest(kMaxPageCallText, u'x');
  EXPECT_EQ(ReadPageCalls(u"frame.A('" + longest + u"');").calls.size(), 1u);
  EXPECT_EQ(ReadPageCalls(u"frame.A('" + longest + u"x');frame.B();").calls.size(), 1u);
}

}  // namespace
}  // namespace plat::script
