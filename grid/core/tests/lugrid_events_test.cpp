// The grid's events and errors: how answers become values with no, one and two sinks, the
// error text in the code page's language, every id the grid raises present in each
// catalogue, and OnUserColor fired by an export worker running on the page thread.
#include <atomic>
#include <set>
#include <thread>

#include "common/message_catalog.h"
#include "grid/core/tests/grid_fixture.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/settings.h"

namespace gridtest {
namespace {

using plat::settings::ScopedSetting;

TEST(GridEventTable, FortyFiveEventsWithUniqueIds) {
  const auto table = GridEventTable();
  ASSERT_EQ(table.size(), 45u);
  std::set<DISPID> ids;
  for (const auto& e : table) EXPECT_TRUE(ids.insert(e.dispid).second);
  EXPECT_EQ(FindGridEvent(61)->name, u"CanColumnPosChange");
  EXPECT_EQ(FindGridEvent(94), nullptr);
}

class GridEvents : public GridPage {
 protected:
  // A second sink on the grid's events.
  CComPtr<testkit::RecordingScriptSink> AddSink() {
    auto sink = plat::MakeComObject<testkit::RecordingScriptSink>(DIID__IGridUEvents);
    CComPtr<IConnectionPoint> point;
    grid_->FindConnectionPoint(DIID__IGridUEvents, &point);
    DWORD cookie = 0;
    point->Advise(static_cast<IDispatch*>(sink.get()), &cookie);
    return sink;
  }
};

TEST_F(GridEvents, AnswersWithNoOneAndTwoSinks) {
  // Without a sink: the defaults of every kind of answer.
  auto lone = plat::MakeComObject<CLuGridU>();
  struct Default {
    DISPID id;
    CComVariant value;
  };
  const Default defaults[] = {
      {GRIDEVENT_OnKillFocus, CComVariant(LONG{-1})},
      {GRIDEVENT_CanColumnPosChange, CComVariant(LONG{-1})},
      {GRIDEVENT_OnValidateCheck, CComVariant(LONG{-1})},
      {GRIDEVENT_OnDataDragBefore, CComVariant(LONG{-2})},
      {GRIDEVENT_OnDataDragging, CComVariant(LONG{-2})},
      {GRIDEVENT_OnUserColor, CComVariant(u"")},
      {GRIDEVENT_OnToolTip, CComVariant(u"")},
      {GRIDEVENT_OnToolTipText, CComVariant(u"")},
      {GRIDEVENT_OnClick, CComVariant()},
  };
  for (const Default& d : defaults) {
    CComVariant got = lone->Events().Fire(d.id, {CComVariant(LONG{1}), CComVariant(u"c")});
    EXPECT_EQ(got.vt, d.value.vt) << d.id;
    EXPECT_TRUE(SameValue(got, d.value)) << d.id;
  }

  MakeGrid();
  auto second = AddSink();
  struct Case {
    DISPID id;
    CComVariant first, last;  // the two sinks' answers
    CComVariant expected;
  };
  const Case cases[] = {
      // The last sink decides.
      {GRIDEVENT_CanColumnPosChange, CComVariant(true), CComVariant(LONG{0}), CComVariant(LONG{0})},
      {GRIDEVENT_CanColumnPosChange, CComVariant(false), CComVariant(true), CComVariant(LONG{-1})},
      // A sink that answers nothing leaves the answer of the one before.
      {GRIDEVENT_CanColumnPosChange, CComVariant(false), CComVariant(), CComVariant(LONG{0})},
      // Answers that are no number allow the move.
      {GRIDEVENT_CanColumnPosChange, CComVariant(), CComVariant(u"yes"), CComVariant(LONG{-1})},
      {GRIDEVENT_OnUserColor, CComVariant(u"red"), CComVariant(u"blue"), CComVariant(u"blue")},
      {GRIDEVENT_OnUserColor, CComVariant(u"red"), CComVariant(LONG{5}), CComVariant(u"")},
      {GRIDEVENT_OnKillFocus, CComVariant(), CComVariant(false), CComVariant(LONG{0})},
      {GRIDEVENT_OnKillFocus, CComVariant(), CComVariant(LONG{0}), CComVariant(LONG{-1})},
      // Numbers are converted whole, never cut to 16 bits: 65536 stays true.
      {GRIDEVENT_OnValidateCheck, CComVariant(), CComVariant(LONG{65536}),
       CComVariant(LONG{65536})},
      {GRIDEVENT_OnValidateCheck, CComVariant(), CComVariant(false), CComVariant(LONG{0})},
      {GRIDEVENT_OnDataDragBefore, CComVariant(), CComVariant(true), CComVariant(LONG{-1})},
      {GRIDEVENT_OnDataDragging, CComVariant(LONG{0}), CComVariant(), CComVariant(LONG{0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    script_->SetAnswer(c.id, c.first);
    second->SetAnswer(c.id, c.last);
    CComVariant got = grid_->Events().Fire(c.id, {CComVariant(LONG{3}), CComVariant(u"col")});
    EXPECT_EQ(got.vt, c.expected.vt);
    EXPECT_TRUE(SameValue(got, c.expected));
  }
  // Both sinks heard every event with its arguments in order.
  ASSERT_EQ(second->calls().size(), std::size(cases));
  EXPECT_EQ(second->calls()[0].args[0].lVal, 3);
  EXPECT_EQ(Text(second->calls()[0].args[1]), u"col");
}

TEST_F(GridEvents, ErrorTextsFollowTheCodePage) {
  struct Case {
    ULONG ambient;
    const char16_t* err_lang;  // a META of the page, or none
    const char* locale;
    MessageLanguage language;
  };
  const Case cases[] = {
      {51949, nullptr, "1033", MessageLanguage::kKorean},
      {50949, nullptr, "1033", MessageLanguage::kKorean},
      {65001, u"949", "1033", MessageLanguage::kKorean},
      {65001, nullptr, "1033", MessageLanguage::kDefault},
      {65001, nullptr, "1041", MessageLanguage::kJapanese},
      {1252, nullptr, "1042", MessageLanguage::kDefault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ambient);
    ScopedSetting locale("system_locale", c.locale);
    plat::web::Document page;
    if (c.err_lang) page.AddMeta(u"err_lang", c.err_lang);
    plat::web::Element& element = page.AddElement(u"OBJECT", {{u"id", u"g"}});
    element.Site().SetAmbientCodePage(c.ambient);
    auto grid = plat::MakeComObject<CLuGridU>();
    grid->SetClientSite(&element.Site());
    // The grid keeps the container's code page; only the catalogue follows the META.
    EXPECT_EQ(grid->CodePage(), c.ambient == 51949 || c.ambient == 50949 ? 949u : c.ambient);
    grid->SetError(GRIDERR_DATASET, nullptr);
    CMsgResource messages;
    const MessageCatalog* catalog = messages.Catalog(c.language);
    ASSERT_NE(catalog, nullptr);
    ASSERT_NE(catalog->Find(GRIDERR_DATASET), nullptr);
    CComBSTR message;
    grid->get_ErrorMsg(&message);
    EXPECT_EQ(message.view(), u"[GRID-50051] " + *catalog->Find(GRIDERR_DATASET));
    grid->Close(OLECLOSE_NOSAVE);
  }
}

TEST_F(GridEvents, SetErrorFiresOnErrorAndSeparatesTheDetail) {
  MakeGrid();
  grid_->SetError(GRIDERR_DATASET, nullptr);
  EXPECT_EQ(Get(u"ErrorCode").lVal, 50051);
  const std::u16string plain = Text(Get(u"ErrorMsg"));
  EXPECT_EQ(plain.substr(0, 13), u"[GRID-50051] ");
  EXPECT_NE(plain.back(), u'\n');
  grid_->SetError(GRIDERR_DATASET, u"ErrorMsg=bad");
  EXPECT_EQ(Text(Get(u"ErrorMsg")), plain + u"\nErrorMsg=bad");
  EXPECT_EQ(script_->ids(), (std::vector<DISPID>{GRIDEVENT_OnError, GRIDEVENT_OnError}));
  // An id without a text leaves the prefix; an export argument is taken as plain text.
  grid_->SetErrorFromExport(12345, u"C:\\out%d.csv");
  EXPECT_EQ(Text(Get(u"ErrorMsg")), u"[GRID-12345] ");
}

TEST(GridMessages, EveryIdTheGridRaisesHasATextInEachCatalogue) {
  CMsgResource messages;
  const UINT ids[] = {30006, 40001, 40002, 40003, 40004, 40005, 40006, 40007, 40008, 40009, 40010,
                      40011, 40012, 40021, 40022, 40023, 40024, 40026, 40030, 40031, 40041, 40042,
                      40043, 40044, 40046, 40050, 40051, 50051, 50083, 901,   902,   903};
  for (MessageLanguage language : {MessageLanguage::kDefault, MessageLanguage::kKorean,
                                   MessageLanguage::kJapanese, MessageLanguage::kChinese}) {
    const MessageCatalog* catalog = messages.Catalog(language);
    ASSERT_NE(catalog, nullptr);
    for (UINT id : ids) {
      const std::u16string* text = catalog->Find(id);
      EXPECT_TRUE(text && !text->empty()) << id;
    }
  }
}

TEST_F(GridEvents, AWorkerFiresOnUserColorOnThePageThread) {
  plat::MessageLoop loop;
  MakeGrid();
  const std::thread::id page_thread = std::this_thread::get_id();
  std::thread::id heard_on;
  script_->SetHandler(GRIDEVENT_OnUserColor,
                      [&](const auto&) { heard_on = std::this_thread::get_id(); });
  script_->SetAnswer(GRIDEVENT_OnUserColor, CComVariant(u"#ff0000"));
  for (int run = 0; run < 2; ++run) {  // each export marshals afresh
    heard_on = {};
    grid_->Events().MarshalSinks();
    std::u16string answer;
    std::atomic<bool> done{false};
    std::thread worker([&] {
      grid_->Events().UnmarshalSinks();
      answer = grid_->Events().Fire_OnUserColor(2, u"warn");
      done = true;
    });
    loop.PumpUntil([&] { return done.load(); }, std::chrono::seconds(10));
    worker.join();
    grid_->Events().FreeMarshalledSinks();
    EXPECT_FALSE(grid_->Events().HasMarshalledSinks());
    EXPECT_EQ(answer, u"#ff0000");
    EXPECT_EQ(heard_on, page_thread);
  }
}

}  // namespace
}  // namespace gridtest
