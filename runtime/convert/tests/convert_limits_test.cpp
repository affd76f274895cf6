// The converter's bounds on outside input: what one conversion and all conversions together
// may hold, the size of a single token, and a stop request between blocks. Each failure is a
// parse failure with its cause in the error text, and frees what the conversion held.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

#include "platform/sys/settings.h"
#include "runtime/convert/tests/convert_fixture.h"
#include "runtime/convert/tests/generated_form.h"

namespace {

using convert_test::Table;
using convert_test::Utf8;

// Many labels inside one top-level element: all of it is held until the element closes.
std::string Labels(int count) {
  std::string d = "<?xml version=\"1.0\" encoding=\"utf-8\"?><plexo><components>";
  for (int i = 0; i < count; ++i) d += "<label id=\"l" + std::to_string(i) + "\">text</label>";
  return d + "</components></plexo>";
}

struct Fed {
  std::unique_ptr<CPlexoDocument> doc = std::make_unique<CPlexoDocument>();
  int result = -1;

  Fed(CPathTree* tree, const std::string& bytes, bool finish, size_t piece = 8192) {
    result = doc->Create(tree, nullptr, nullptr, u"http://127.0.0.1/f.pxm", nullptr, nullptr);
    for (size_t at = 0; at < bytes.size() && result == kPlexoDocOk; at += piece) {
      const std::string part = bytes.substr(at, piece);
      result = doc->Parse(part.data(), static_cast<int>(part.size()), 1);
    }
    if (finish && result == kPlexoDocOk) result = doc->Parse(nullptr, 0, 0);
  }
  std::string Error() const { return Utf8(doc->ErrorText()); }
};

TEST(ConvertLimits, OneConversionStopsPastItsLimitAndFreesWhatItHeld) {
  Table t;
  plat::settings::ScopedSetting limit("convert_max_bytes", "300000");
  {
    Fed small(t.tree(), Labels(100), true);
    EXPECT_EQ(small.result, kPlexoDocOk) << small.Error();
  }
  Fed big(t.tree(), Labels(20000), true);
  EXPECT_EQ(big.result, kPlexoDocFailed);
  EXPECT_NE(big.Error().find("Document too large to convert"), std::string::npos) << big.Error();
  EXPECT_EQ(PlexoConversionsHeldBytes(), 0u);
  // A later call is told the document failed.
  EXPECT_EQ(big.doc->Parse("<a/>", 4, 0), kPlexoDocFailed);
}

// The form document limit counts the document's own bytes: a document of exactly the limit
// converts, one byte more fails with the limit's size and setting named; the older setting
// name moves it too.
TEST(ConvertLimits, FormDocumentLimitAtItsEdge) {
  Table t;
  auto sized = [](size_t size) {
    std::string d = "<?xml version=\"1.0\" encoding=\"utf-8\"?><plexo><components><!--";
    const std::string end = "--></components></plexo>";
    d.append(size - d.size() - end.size(), 'x');
    return d + end;
  };
  for (const char* name : {"form_max_bytes", "convert_max_bytes"}) {
    SCOPED_TRACE(name);
    plat::settings::ScopedSetting limit(name, "20000");
    Fed edge(t.tree(), sized(20000), true, 1000);
    EXPECT_EQ(edge.result, kPlexoDocOk) << edge.Error();
    Fed over(t.tree(), sized(20001), true, 1000);
    EXPECT_EQ(over.result, kPlexoDocFailed);
    EXPECT_NE(over.Error().find("Document too large to convert: it is larger than the form "
                                "document limit of 20000 bytes (setting form_max_bytes)"),
              std::string::npos)
        << over.Error();
  }
}

// Elements nested past the depth bound, mapped or not, fail the conversion with the cause, at
// the level where the bound is crossed, long before the document ends.
TEST(ConvertLimits, NestingPastTheDepthBoundFails) {
  Table t;
  auto nested = [](int depth) {
    std::string d = "<plexo><components>";
    for (int i = 0; i < depth; ++i) d += "<div>";
    for (int i = 0; i < depth; ++i) d += "</div>";
    return d + "</components></plexo>";
  };
  {
    plat::settings::ScopedSetting depth("convert_max_depth", "50");
    Fed shallow(t.tree(), nested(40), true);
    EXPECT_EQ(shallow.result, kPlexoDocOk) << shallow.Error();
    Fed deep(t.tree(), nested(60), true);
    EXPECT_EQ(deep.result, kPlexoDocFailed);
    EXPECT_NE(deep.Error().find("Document nested more than 50 levels deep"), std::string::npos)
        << deep.Error();
  }
  // The default bound, on a document a hundred times deeper than it.
  Fed deep(t.tree(), nested(1000000), false);
  EXPECT_EQ(deep.result, kPlexoDocFailed);
  EXPECT_NE(deep.Error().find("more than 10000 levels deep"), std::string::npos) << deep.Error();
  EXPECT_EQ(PlexoConversionsHeldBytes(), 0u);
}

// A form of real shape (one components element of thousands of controls, datasets with
// inline rows) and the generated one (every element kind in one top-level element) are
// written as their elements close, at any depth: what a conversion holds stays a small part
// of the document (its largest element that must stay whole) at every block.
TEST(ConvertLimits, LargeElementsAreWrittenAsTheyCloseAndNotHeld) {
  Table t;
  struct Counter {
    size_t chars = 0;
    static int Write(void* host, const WCHAR* text, const PlexoSourcePosition*) {
      if (text) static_cast<Counter*>(host)->chars += std::char_traits<char16_t>::length(text);
      return 0;
    }
  };
  const size_t size = 4 << 20;
  for (const std::string& doc :
       {convert_test::RealShapedForm(size), convert_test::GeneratedForm(size, SIZE_MAX)}) {
    Counter counter;
    CPlexoDocument d;
    ASSERT_EQ(
        d.Create(t.tree(), &counter, nullptr, u"http://127.0.0.1/f.pxm", &Counter::Write, nullptr),
        kPlexoDocOk);
    size_t most = 0;
    for (size_t at = 0; at < doc.size(); at += 65536) {
      const int n = static_cast<int>(std::min<size_t>(65536, doc.size() - at));
      ASSERT_EQ(d.Parse(doc.data() + at, n, 1), kPlexoDocOk) << Utf8(d.ErrorText());
      most = std::max(most, PlexoConversionsHeldBytes());
    }
    ASSERT_EQ(d.Parse(nullptr, 0, 0), kPlexoDocOk);
    EXPECT_GT(counter.chars, doc.size());
    // The script element, which is held whole for its include scan, is the largest piece.
    EXPECT_LT(most, size_t{512} << 10);
    EXPECT_EQ(PlexoConversionsHeldBytes(), 0u);
  }
}

TEST(ConvertLimits, ConversionsTogetherStayInsideTheProcessBudget) {
  Table t;
  const std::string doc = Labels(4000);
  const std::string first_half = doc.substr(0, doc.size() / 2);
  Fed first(t.tree(), first_half, false);  // still open: holds its frames
  ASSERT_EQ(first.result, kPlexoDocOk) << first.Error();
  const size_t held = PlexoConversionsHeldBytes();
  EXPECT_GT(held, 100000u);
  // The whole document alone needs about twice what its first half holds.
  plat::settings::ScopedSetting total("convert_total_bytes", std::to_string(held * 2));
  Fed second(t.tree(), doc, true);
  EXPECT_EQ(second.result, kPlexoDocFailed);
  // The message says which limit was met and which setting moves it.
  EXPECT_NE(second.Error().find("Too many large conversions at once: together they hold more "
                                "than the limit of " +
                                std::to_string(held * 2) +
                                " bytes of all conversions (setting convert_total_bytes)"),
            std::string::npos)
      << second.Error();
  EXPECT_EQ(PlexoConversionsHeldBytes(), held);  // the failed one gave its share back
  first.doc.reset();
  EXPECT_EQ(PlexoConversionsHeldBytes(), 0u);
}

TEST(ConvertLimits, TheProcessBudgetHoldsAgainstResidentMemoryToo) {
  Table t;
  // Nothing is counted yet, but the process already holds more than the budget: a conversion
  // that grows by several megabytes (about 6 MB, under the budget by its own count) stops at
  // its first look at resident memory; a small one never looks and is not disturbed. The
  // budget lies well below what the process holds, since freed memory that earlier tests
  // leave resident may serve the conversion without the process growing at all.
  const size_t budget = 2 * kPlexoResidentCheckBytes;
  ASSERT_GT(ProcessResidentBytes(), 2 * budget);
  plat::settings::ScopedSetting total("convert_total_bytes", std::to_string(budget));
  Fed large(t.tree(), Labels(50000), true);
  EXPECT_EQ(large.result, kPlexoDocFailed);
  EXPECT_NE(large.Error().find("Too many large conversions at once: the process holds more "
                               "than the limit of " +
                               std::to_string(budget) +
                               " bytes of all conversions (setting convert_total_bytes)"),
            std::string::npos)
      << large.Error();
  EXPECT_EQ(PlexoConversionsHeldBytes(), 0u);
  Fed small(t.tree(), Labels(100), true);
  EXPECT_EQ(small.result, kPlexoDocOk) << small.Error();
}

TEST(ConvertLimits, SingleTokenIsBounded) {
  Table t;
  plat::settings::ScopedSetting limit("convert_max_token_bytes", "1000000");
  struct Case {
    std::string doc;
    bool ok;
  };
  const std::string value(3000000, 'v');
  const Case kCases[] = {
      {"<plexo><components><label title=\"" + value + "\"/></components></plexo>", false},
      {"<plexo><!--" + value + "--></plexo>", false},
      {"<plexo><components><label>" + value + "</label></components></plexo>", true},  // text
      {"<plexo><components><label title=\"" + value.substr(0, 900000) + "\"/></components></plexo>",
       true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.doc.substr(0, 40));
    for (size_t piece : {size_t{8192}, c.doc.size()}) {
      Fed f(t.tree(), c.doc, true, piece);
      EXPECT_EQ(f.result == kPlexoDocOk, c.ok) << f.Error();
      if (!c.ok) {
        EXPECT_NE(f.Error().find("XML token too large"), std::string::npos) << f.Error();
      }
    }
  }
}

TEST(ConvertLimits, StopRequestEndsConversionsBetweenBlocks) {
  Table t;
  const std::string doc = Labels(2000);
  std::atomic<bool> stop{false};
  Fed own(t.tree(), doc.substr(0, 1000), false);
  own.doc->SetStopFlag(&stop);
  stop = true;
  EXPECT_EQ(own.doc->Parse(doc.data() + 1000, static_cast<int>(doc.size() - 1000), 0),
            kPlexoDocFailed);
  EXPECT_NE(own.Error().find("Conversion stopped"), std::string::npos);

  RequestPlexoConversionsStop(true);
  Fed all(t.tree(), doc, true);
  RequestPlexoConversionsStop(false);
  EXPECT_EQ(all.result, kPlexoDocFailed);
  EXPECT_NE(all.Error().find("Conversion stopped"), std::string::npos);
  Fed after(t.tree(), doc, true);
  EXPECT_EQ(after.result, kPlexoDocOk) << after.Error();
  EXPECT_EQ(PlexoConversionsHeldBytes(), 0u);
}

}  // namespace
