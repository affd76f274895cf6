// Content filters registered by content type, and the navigation state a frame leaves for
// them.
#include "platform/web/content_filter.h"

#include <gtest/gtest.h>

namespace {

constexpr CLSID kFilter = plat::GuidFromLiteral("16F165FF-E9B6-496C-AD6D-039418EA3420");

TEST(ContentFilter, RegisteredByContentTypeWithoutRegardToCase) {
  plat::web::RegisterContentFilter(u"application/x-test-filter", kFilter);
  ASSERT_TRUE(plat::web::FindContentFilter(u"Application/X-Test-Filter").has_value());
  EXPECT_EQ(*plat::web::FindContentFilter(u"application/x-test-filter"), kFilter);
  EXPECT_FALSE(plat::web::FindContentFilter(u"text/html").has_value());
  plat::web::UnregisterContentFilter(u"APPLICATION/x-test-filter");
  EXPECT_FALSE(plat::web::FindContentFilter(u"application/x-test-filter").has_value());
}

class FixedState : public plat::web::INavigationState {
 public:
  long Counter() const override { return 7; }
  DWORD Thread() const override { return 42; }
  void Begin(DWORD) override {}
  void Reset() override { ++resets; }
  int resets = 0;
};

TEST(ContentFilter, NavigationStateDefaultAndInstalled) {
  plat::web::INavigationState& state = plat::web::GetNavigationState();
  state.Reset();
  state.Begin(0x1a2b);
  state.Begin(0x1a2b);
  EXPECT_EQ(state.Counter(), 2);
  EXPECT_EQ(state.Thread(), 0x1a2bu);
  state.Reset();
  EXPECT_EQ(state.Counter(), 0);
  EXPECT_EQ(state.Thread(), 0u);

  FixedState fixed;
  plat::web::SetNavigationState(&fixed);
  EXPECT_EQ(plat::web::GetNavigationState().Counter(), 7);
  plat::web::GetNavigationState().Reset();
  EXPECT_EQ(fixed.resets, 1);
  plat::web::SetNavigationState(nullptr);
  EXPECT_EQ(plat::web::GetNavigationState().Counter(), 0);
}

}  // namespace
