// The statement reader: the call statements of project-manager files are read with their
// literal arguments; anything else is refused with its line.
#include "platform/script/statement_reader.h"

#include <gtest/gtest.h>

namespace plat::script {
namespace {

std::u16string Describe(const Statement& s) {
  std::u16string out = s.object.empty() ? s.name : s.object + u"." + s.name;
  out += u"(";
  for (size_t i = 0; i < s.args.size(); ++i) {
    if (i) out += u",";
    const VARIANT& v = s.args[i];
    switch (v.vt) {
      case VT_BSTR:
        out += u"\"" + std::u16string(BstrView(v.bstrVal)) + u"\"";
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
      default:
        out += u"?";
    }
  }
  return out + u")@" + NumberToText(s.line);
}

TEST(StatementReader, AcceptsManagerFileStatements) {
  const std::u16string_view text =
      u"' project file\r\n"
      u"Rem another comment\r\n"
      u"AddRParam \"user\", \"a \"\"b\"\"\"   ' trailing comment\r\n"
      u"ImportResource \"res/ko.txt\", true\r\n"
      u"Call ProjectManager.alert(\"hi\")\r\n"
      u"\r\n"
      u"AddRParam \"long\", \"x\" & _\r\n"
      u"          \"y\" & 3 : SetParamLoad(1)\n"
      u"SetDivsionParameter(\"a=1&b=2\")\n"
      u"ClearResource\n"
      u"AddRParam \"n\", -2.5\n"
      u"ProjectManager.CollectResource()\n";
  std::vector<Statement> statements;
  ScriptError error;
  ASSERT_TRUE(ReadStatements(text, &statements, &error))
      << std::string(error.Text().begin(), error.Text().end());
  std::vector<std::u16string> got;
  for (const auto& s : statements) got.push_back(Describe(s));
  const std::vector<std::u16string> expected = {
      u"AddRParam(\"user\",\"a \"b\"\")@3",
      u"ImportResource(\"res/ko.txt\",T)@4",
      u"ProjectManager.alert(\"hi\")@5",
      u"AddRParam(\"long\",\"xy3\")@7",
      u"SetParamLoad(i1)@8",
      u"SetDivsionParameter(\"a=1&b=2\")@9",
      u"ClearResource()@10",
      u"AddRParam(\"n\",r-2.5)@11",
      u"ProjectManager.CollectResource()@12",
  };
  EXPECT_EQ(got, expected);
}

TEST(StatementReader, RefusesEverythingElse) {
  struct Case {
    std::u16string_view text;
    int line;
  };
  const Case kCases[] = {
      {u"x = 1", 1},
      {u"Dim x", 1},
      {u"AddRParam \"a\", x", 1},
      {u"\n\nAddRParam \"a\", CreateObject(\"WScript.Shell\")", 3},
      {u"AddRParam \"a", 1},
      {u"AddRParam \"a\",", 1},
      {u"AddRParam(\"a\", \"b\"", 1},
      {u"Call AddRParam \"a\", \"b\"", 1},
      {u"a.b.c", 1},
      {u"ok\nImportResource \"x\" \"y\"", 2},
      {u"Execute(\"alert 1\")\nIf 1 Then", 2},
      {u"AddRParam 1.2.3", 1},
      {u"#", 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    std::vector<Statement> statements;
    ScriptError error;
    EXPECT_FALSE(ReadStatements(c.text, &statements, &error));
    EXPECT_EQ(error.line, c.line);
    EXPECT_FALSE(error.message.empty());
    EXPECT_TRUE(statements.empty());
  }
}

TEST(StatementReader, ChecksNamesAndArgumentCounts) {
  const CallSignature table[] = {{u"AddRParam", 2, 2}, {u"ImportResource", 1, 2}};
  struct Case {
    std::u16string_view text;
    bool ok;
    int line;
  };
  const Case kCases[] = {
      {u"addrparam \"a\", \"b\"\nIMPORTRESOURCE \"u\"", true, 0},
      {u"AddRParam \"a\"", false, 1},
      {u"ImportResource \"u\", true, 3", false, 1},
      {u"ImportResource \"u\"\nExecute \"x\"", false, 2},
      {u"Shell.AddRParam \"a\", \"b\"", false, 1},
      {u"projectmanager.AddRParam \"a\", \"b\"", true, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    std::vector<Statement> statements;
    ScriptError error;
    ASSERT_TRUE(ReadStatements(c.text, &statements, &error));
    EXPECT_EQ(CheckStatements(statements, table, u"ProjectManager", &error), c.ok);
    if (!c.ok) {
      EXPECT_EQ(error.line, c.line);
    }
  }
}

}  // namespace
}  // namespace plat::script
