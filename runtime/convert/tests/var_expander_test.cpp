// ${name} expansion through a resource handler: known names, unknown names, names split
// between calls, over-long names, and the switch.
#include "runtime/convert/var_expander.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

class FakeResources : public IVarResourceSource {
 public:
  explicit FakeResources(void** attached) : attached_(attached) {}
  HRESULT Attach(VARIANT data) override {
    if (data.vt == (VT_BYREF | VT_UI1)) *attached_ = data.pbVal;
    return S_OK;
  }
  HRESULT get_Resource(BSTR key, BSTR* value) override {
    auto it = values.find(std::u16string(plat::BstrView(key)));
    if (it == values.end()) return E_FAIL;
    *value = plat::AllocBstr(it->second);
    return S_OK;
  }
  std::map<std::u16string, std::u16string> values{{u"x", u"VALUE"}, {u"a b", u"spaced"}};

 private:
  void** attached_;
};

class VarExpander : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(expander_.Init(2048, &context_,
                             [this](std::unique_ptr<IVarResourceSource>* out) {
                               out->reset(new FakeResources(&attached_));
                               return S_OK;
                             }),
              S_OK);
    expander_.SetEnabled(true);
  }
  std::u16string Expand(const char16_t* text) {
    const WCHAR* r = expander_.Expand(text);
    return r ? r : u"<none>";
  }

  int context_ = 0;
  void* attached_ = nullptr;
  CVarExpander expander_;
};

TEST_F(VarExpander, ReplacesKnownNamesAndKeepsUnknownOnes) {
  EXPECT_EQ(attached_, &context_);
  EXPECT_EQ(Expand(u"a${x}b"), u"aVALUEb");
  EXPECT_EQ(Expand(u"a${y}b"), u"a${y}b");
  EXPECT_EQ(Expand(u"${a b}${x}"), u"spacedVALUE");
  EXPECT_EQ(Expand(u"$ {x} $x {x}"), u"$ {x} $x {x}");
  EXPECT_EQ(Expand(u""), u"<none>");
}

TEST_F(VarExpander, NameSplitBetweenCalls) {
  EXPECT_EQ(Expand(u"head ${"), u"head ");
  EXPECT_EQ(Expand(u"x} tail"), u"VALUE tail");
  EXPECT_EQ(Expand(u"${"), u"<none>");
  EXPECT_EQ(Expand(u"no"), u"<none>");  // still inside the name "no..."
  EXPECT_EQ(Expand(u"pe}!"), u"${nope}!");
}

TEST_F(VarExpander, OverLongNameIsWrittenBack) {
  const std::u16string name(kVarNameMaximum, u'n');
  const std::u16string text = u"${" + name + u"x}";
  EXPECT_EQ(Expand(text.c_str()), u"${" + name + u"x}");
}

TEST_F(VarExpander, SwitchedOffOrUninitialisedReturnsTheTextItself) {
  const char16_t* text = u"a${x}b";
  expander_.SetEnabled(false);
  EXPECT_EQ(expander_.Expand(text), text);
  CVarExpander fresh;
  fresh.SetEnabled(true);
  EXPECT_EQ(fresh.Expand(text), text);
  EXPECT_EQ(fresh.Init(2048, nullptr,
                       [](std::unique_ptr<IVarResourceSource>*) { return REGDB_E_CLASSNOTREG; }),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(expander_.Init(2048, nullptr, nullptr), S_FALSE);  // initialised already
}

}  // namespace
