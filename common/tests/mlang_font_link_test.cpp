#include "common/mlang_font_link.h"

#include <gtest/gtest.h>

#include "platform/com/class_registry.h"

namespace {

// A language service that offers only some of its interfaces.
class FullService : public plat::ComObject<IMultiLanguage, IMLangFontLink> {};
class MultiLanguageOnly : public plat::ComObject<IMultiLanguage> {};

struct ServiceRegistration {
  explicit ServiceRegistration(plat::ClassFactory factory) {
    plat::RegisterComClass({CLSID_CMultiLanguage, u"Test.MultiLanguage.1", u"", u"", factory});
  }
  ~ServiceRegistration() { plat::UnregisterComClass(CLSID_CMultiLanguage); }
};

}  // namespace

TEST(MLangFontLink, WithoutTheServiceEveryInterfaceIsNone) {
  long before = plat::LiveComObjects();
  {
    CMLangFontLink link;
    EXPECT_EQ(link.MultiLanguage(), nullptr);
    EXPECT_EQ(link.FontLink(), nullptr);
    EXPECT_EQ(link.CodePages(), nullptr);
    EXPECT_TRUE(link.LastError().empty());
  }
  EXPECT_EQ(plat::LiveComObjects(), before);
}

TEST(MLangFontLink, HoldsWhatTheServiceOffersAndReleasesIt) {
  long before = plat::LiveComObjects();
  {
    ServiceRegistration reg(plat::MakeClassFactory<FullService>());
    CMLangFontLink link;
    EXPECT_NE(link.MultiLanguage(), nullptr);
    EXPECT_NE(link.FontLink(), nullptr);
    EXPECT_NE(link.CodePages(), nullptr);  // the font link extends the code-page interface
  }
  EXPECT_EQ(plat::LiveComObjects(), before);
}

TEST(MLangFontLink, TheFirstFailedQueryEndsTheQueries) {
  ServiceRegistration reg(plat::MakeClassFactory<MultiLanguageOnly>());
  CMLangFontLink link;
  EXPECT_NE(link.MultiLanguage(), nullptr);
  EXPECT_EQ(link.FontLink(), nullptr);
  EXPECT_EQ(link.CodePages(), nullptr);
}
