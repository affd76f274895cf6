#include "runtime/frames/frame_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/thread.h"
#include "platform/text/code_page.h"
#include "platform/win/message_queue.h"
#include "runtime/frames/tests/frames_fixture.h"
#include "testing/live_objects.h"
#include "testing/loopback_server.h"

namespace {

using framestest::CountingProvider;
using framestest::MakeWindow;

struct Names {
  std::vector<std::u16string> names;
  std::vector<uint32_t> types;
};

int CollectName(const WCHAR* name, void*, uint32_t, uint32_t type, uint32_t, uint32_t, void* user) {
  auto* out = static_cast<Names*>(user);
  out->names.emplace_back(name);
  out->types.push_back(type);
  return 0;
}

std::vector<std::u16string> Children(CPathTree& tree, PathTreeNode* node) {
  Names n;
  tree.EnumChildren(node, &CollectName, &n);
  std::sort(n.names.begin(), n.names.end());
  return n.names;
}

class FrameManagerTest : public framestest::FramesTest {
 protected:
  void SetUp() override {
    // browser frame > two levels > control window: three levels up from the control.
    top_ = MakeWindow(nullptr);
    mid1_ = MakeWindow(top_);
    mid2_ = MakeWindow(mid1_);
    control_ = MakeWindow(mid2_);
  }
  void TearDown() override {
    DestroyWindow(top_);
    framestest::FramesTest::TearDown();
  }
  HWND top_, mid1_, mid2_, control_;
};

TEST_F(FrameManagerTest, FirstControlBuildsTheRegistryAndTheSecondOnlyAddsItsNode) {
  auto first = std::make_unique<CFrameManager>();
  EXPECT_EQ(first->AttachWindow(nullptr, nullptr), kFrameNullArgument);
  ASSERT_EQ(first->AttachWindow(control_, nullptr), 0);
  std::shared_ptr<CPathTree> tree = GetSharedRegistry();
  ASSERT_TRUE(tree);
  const std::u16string thread = u"RESOURCE[" + plat::HexText(GetCurrentThreadId()) + u"]";
  std::vector<std::u16string> expected = {u"FFWH",
                                          u"WINFORMAT",
                                          u"__NIMBREL_THREAD__",
                                          u"__P-ClientArea",
                                          u"__P-FRAME_INDEX__",
                                          u"__PUBLIC_DATA__",
                                          RegistryHexName(control_),
                                          thread};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Children(*tree, tree->GetRoot()), expected);
  EXPECT_EQ(Children(*tree, tree->FindPath(u"/WINFORMAT")),
            (std::vector<std::u16string>{u"Event", u"Frame", u"Show", u"Style", u"WinSort"}));
  EXPECT_EQ(tree->CountEntries(tree->FindPath(u"/WINFORMAT/Show")), 13u);
  EXPECT_EQ(tree->CountEntries(tree->FindPath(u"/WINFORMAT/Style")), 14u);
  uint32_t length = 0, type = 0;
  tree->GetNodeData(tree->GetRoot(), &length, &type);
  EXPECT_EQ(type, kProcessActivationType);
  EXPECT_EQ(length, sizeof(ProcessActivationRecord));

  WindowEntry* control = FindWindowEntry(control_);
  WindowEntry* browser = FindWindowEntry(top_);
  ASSERT_TRUE(control && browser);
  EXPECT_EQ(control->kind, kControlWindow);
  EXPECT_EQ(browser->kind, kBrowserFrameWindow);
  EXPECT_EQ(control->node, first->RegistryNode());
  WindowNodeRecord* record = NodeRecord(first->RegistryNode());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->window, control_);
  EXPECT_EQ(record->second, top_);
  EXPECT_EQ(FindWindowEntry(mid1_), nullptr);
  EXPECT_EQ(first->AttachWindow(control_, nullptr), kPathEntryExists);

  // A second control whose parent chain is short: its topmost ancestor is the browser frame.
  HWND other_top = MakeWindow(nullptr);
  HWND other = MakeWindow(other_top);
  auto second = std::make_unique<CFrameManager>();
  ASSERT_EQ(second->AttachWindow(other, nullptr), 0);
  EXPECT_EQ(GetSharedRegistry(), tree);
  EXPECT_EQ(Children(*tree, tree->GetRoot()).size(), expected.size() + 1);
  EXPECT_EQ(NodeRecord(second->RegistryNode())->second, other_top);
  EXPECT_EQ(CFrameManager::LiveCount(), 2);

  first.reset();
  EXPECT_EQ(GetSharedRegistry(), tree);  // the second control still uses it
  EXPECT_EQ(FindWindowEntry(control_), nullptr);
  second.reset();
  EXPECT_EQ(GetSharedRegistry(), nullptr);
  EXPECT_EQ(CFrameManager::LiveCount(), 0);
  DestroyWindow(other_top);
}

TEST_F(FrameManagerTest, KeywordLists) {
  CFrameManager manager;
  ASSERT_EQ(manager.AttachWindow(control_, nullptr), 0);
  struct Case {
    const WCHAR* path;
    std::u16string_view text;
    int result;
    uint32_t mask;
  };
  const Case cases[] = {
      {u"/WINFORMAT/Style", u"CAPTION;SYSMENU", 0, 0x00C80000},
      {u"/WINFORMAT/Style", u"caption", 0, 0x00C00000},
      {u"/WINFORMAT/Style", u" CAPTION", 6, 0},
      {u"/WINFORMAT/Style", u"NOPE;BORDER;", 0, 0x00800000},
      {u"/WINFORMAT/Style", u"", 6, 0},
      {u"/WINFORMAT/Frame", u"TOOL", 0, 204},
      {u"/WINFORMAT/Show", u"XYZ", 6, 0},
      {u"/WINFORMAT/Event", u"OnClose;OnCreate", 0, 3},
      {u"/WINFORMAT/WinSort", u"VERTICAL", 0, 2},
      {u"/WINFORMAT/Style", std::u16string_view(u"CAPTIONCAPTIONCAPTIONCAPTION;SYSMENU"), 0,
       0x00080000},  // a 28-character piece is skipped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    uint32_t mask = 0xFFFFFFFF;
    EXPECT_EQ(ParseKeywordList(c.path, c.text, &mask), c.result);
    EXPECT_EQ(mask, c.mask);
  }
}

TEST_F(FrameManagerTest, FramesShareOneIndexEntryAndClosingFreesTheirProviders) {
  CFrameManager manager;
  ASSERT_EQ(manager.AttachWindow(control_, nullptr), 0);
  int teardowns = 0;
  auto* a = new CountingProvider(&teardowns);
  auto* b = new CountingProvider(&teardowns);
  a->AddRef();  // the registry releases the frames' own references
  b->AddRef();
  HWND frame_a = MakeWindow(control_);
  HWND frame_b = MakeWindow(frame_a);  // a child frame of A with the same name
  HWND stray = MakeWindow(nullptr);
  EXPECT_EQ(manager.RegisterFrameWindow(u"main", a, stray, nullptr), kPathNotFound);
  EXPECT_EQ(manager.RegisterFrameWindow(nullptr, a, frame_a, nullptr), kFrameFailed);
  ASSERT_EQ(manager.RegisterFrameWindow(u"main", a, frame_a, nullptr), 0);
  ASSERT_EQ(manager.RegisterFrameWindow(u"main", b, frame_b, nullptr), 0);
  EXPECT_EQ(HasChildFrame(control_, u"MAIN"), 1);
  EXPECT_EQ(HasChildFrame(frame_a, u"main"), 1);
  EXPECT_EQ(GetWindowObject(frame_b), b);
  FrameIndexRecord* index = nullptr;
  ASSERT_EQ(IsFrameIndexMissing(u"main", &index), 0);
  EXPECT_EQ(index->references, 2);
  EXPECT_EQ(index->count, 2);
  EXPECT_EQ(manager.GetTopWindow(), frame_b);
  EXPECT_EQ(NodeRecord(FindWindowEntry(frame_a)->node)->last_active, frame_b);

  manager.RemoveWindow(frame_b);
  manager.CloseFrameWindow(frame_b);
  EXPECT_FALSE(IsWindow(frame_b));
  EXPECT_EQ(teardowns, 1);
  ASSERT_EQ(IsFrameIndexMissing(u"main", &index), 0);
  EXPECT_EQ(index->references, 1);
  EXPECT_EQ(index->count, 2);  // only the count changes

  manager.RemoveWindow(frame_a);
  manager.CloseFrameWindow(frame_a);
  EXPECT_EQ(teardowns, 2);
  EXPECT_EQ(IsFrameIndexMissing(u"main", nullptr), 1);
  EXPECT_EQ(FindWindowEntry(frame_a), nullptr);
  DestroyWindow(stray);
}

TEST_F(FrameManagerTest, ClosingAParentFrameClosesTheFramesBelowIt) {
  CFrameManager manager;
  ASSERT_EQ(manager.AttachWindow(control_, nullptr), 0);
  int teardowns = 0;
  auto* a = new CountingProvider(&teardowns);
  auto* b = new CountingProvider(&teardowns);
  a->AddRef();
  b->AddRef();
  HWND frame_a = MakeWindow(control_);
  HWND frame_b = MakeWindow(frame_a);
  ASSERT_EQ(manager.RegisterFrameWindow(u"a", a, frame_a, nullptr), 0);
  ASSERT_EQ(manager.RegisterFrameWindow(u"b", b, frame_b, nullptr), 0);
  manager.CloseFrameWindow(frame_a);
  EXPECT_EQ(teardowns, 2);
  EXPECT_EQ(FindWindowEntry(frame_b), nullptr);
  EXPECT_EQ(IsFrameIndexMissing(u"b", nullptr), 1);
  EXPECT_EQ(testkit::SettledComObjects(), 0);
}

TEST_F(FrameManagerTest, ActivationOrderFlashesAndEvents) {
  CFrameManager manager;
  ASSERT_EQ(manager.AttachWindow(control_, nullptr), 0);
  manager.SetMainWindow(control_);
  ASSERT_EQ(manager.PushWindow(control_, manager.RegistryNode()), 0);
  int teardowns = 0;
  auto* a = new CountingProvider(&teardowns);
  a->AddRef();
  HWND frame = MakeWindow(control_);
  ASSERT_EQ(manager.RegisterFrameWindow(u"a", a, frame, nullptr), 0);
  plat::win::PumpPending();

  plat::win::MessageLog log([](const plat::win::LoggedMessage& m) {
    return m.message == WM_SETFOCUS || m.message == kFrameEventMessage;
  });
  UINT flashes_before = plat::win::GetFlashState(control_).requests;
  manager.ActivateWindow(control_);  // the main window: no flash, no raise
  plat::win::PumpPending();
  EXPECT_EQ(manager.GetTopWindow(), control_);
  EXPECT_EQ(plat::win::GetFlashState(control_).requests, flashes_before);
  EXPECT_EQ(plat::win::GetFlashState(frame).flags, FLASHW_STOP);
  std::vector<plat::win::LoggedMessage> seen = log.Entries();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].hwnd, control_);
  EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_SETFOCUS));
  EXPECT_EQ(seen[1].hwnd, frame);  // posted first: deactivated
  EXPECT_EQ(seen[1].wParam, kFrameEventDeactivated);
  EXPECT_EQ(seen[2].hwnd, control_);
  EXPECT_EQ(seen[2].wParam, kFrameEventActivated);

  log.Clear();
  manager.ActivateWindow(frame);
  plat::win::PumpPending();
  EXPECT_EQ(plat::win::GetFlashState(frame).flags, FLASHW_CAPTION);
  EXPECT_EQ(NodeRecord(manager.RegistryNode())->last_active, frame);
  EXPECT_EQ(manager.RemoveWindow(nullptr), kFrameNoWindow);
  manager.RemoveWindow(frame);
  manager.CloseFrameWindow(frame);
}

TEST_F(FrameManagerTest, TabSteppingActivatesAndOwnerGroupsFollowActivation) {
  CFrameManager manager;
  ASSERT_EQ(manager.AttachWindow(control_, nullptr), 0);
  int teardowns = 0;
  HWND frames[3];
  for (int i = 0; i < 3; ++i) {
    auto* p = new CountingProvider(&teardowns);
    p->AddRef();
    frames[i] = MakeWindow(control_);
    ASSERT_EQ(manager.RegisterFrameWindow((u"f" + std::u16string(1, u'0' + i)).c_str(), p,
                                          frames[i], nullptr),
              0);
  }
  manager.AddTabGroup(u"ring", frames[0]);
  for (int i = 0; i < 3; ++i) manager.InsertTabMember(u"ring", frames[i], i);
  EXPECT_EQ(manager.CurrentTabGroupName(), nullptr);
  manager.ActivateWindow(frames[0]);  // the owner window: its group becomes current
  ASSERT_NE(manager.CurrentTabGroupName(), nullptr);
  EXPECT_EQ(manager.StepTab(1), 1);
  EXPECT_EQ(manager.GetTopWindow(), frames[1]);
  EXPECT_EQ(manager.StepTab(0), 1);
  EXPECT_EQ(manager.GetTopWindow(), frames[0]);
  plat::win::PumpPending();
  manager.CloseFrameWindow(manager.ControlWindow());  // the manager's own node
  EXPECT_EQ(teardowns, 3);
  EXPECT_EQ(GetSharedRegistry(), nullptr);
}

class LoadPlexMapTest : public framestest::FramesTest {};

TEST_F(LoadPlexMapTest, BuiltInTableLoadsOncePerProcess) {
  HWND w1 = MakeWindow(nullptr), w2 = MakeWindow(nullptr);
  {
    CFrameManager first, second;
    first.AttachWindow(w1, nullptr);
    second.AttachWindow(w2, nullptr);
    ASSERT_EQ(first.LoadPlexMap(nullptr, nullptr), 0);
    std::shared_ptr<CPathTree> table = GetGlobalPlexMapTree();
    ASSERT_TRUE(table);
    EXPECT_NE(table->FindPath(u"/PLEXOS/DESCRIPTION"), nullptr);
    EXPECT_EQ(second.LoadPlexMap(u"http://127.0.0.1:1/never.ktm", nullptr), 0);
    EXPECT_EQ(GetGlobalPlexMapTree(), table);
    EXPECT_TRUE(first.MapLoaded());
    EXPECT_FALSE(second.MapLoaded());
  }
  EXPECT_EQ(prompts_.Count(), 0u);
  DestroyWindow(w1);
  DestroyWindow(w2);
}

TEST_F(LoadPlexMapTest, FailuresShowTheirBoxAndLeaveNoTable) {
  static const plat::ResourceModule kEmpty{"empty", nullptr, 0};
  HWND w = MakeWindow(nullptr);
  testkit::LoopbackServer server;
  server.AddReply("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  const std::string bad_table = "define = (\r\n  STYLE_ELEMENT = style,\r\n)\r\n)\r\n";
  server.AddReply("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bad_table.size()) +
                  "\r\nConnection: close\r\n\r\n" + bad_table);
  {
    CFrameManager manager;
    manager.AttachWindow(w, nullptr);
    SetBuiltinPlexMapModule(&kEmpty);
    EXPECT_EQ(manager.LoadPlexMap(nullptr, nullptr), kPlexMapBuiltinMissing);
    SetBuiltinPlexMapModule(nullptr);
    EXPECT_EQ(GetGlobalPlexMapTree(), nullptr);

    std::u16string base = plat::text::ToUtf16(server.Url("/maps/"), CP_UTF8);
    EXPECT_EQ(manager.LoadPlexMap(u"table.ktm", base.c_str()), kPlexMapHttpError);
    EXPECT_EQ(GetGlobalPlexMapTree(), nullptr);
    ASSERT_EQ(prompts_.Count(), 1u);
    EXPECT_EQ(prompts_.Records()[0].caption, u"PlexMap Table Error");
    EXPECT_EQ(
        prompts_.Records()[0].text,
        u"HTTP CODE : 404\r\nURL : " + plat::text::ToUtf16(server.Url("/maps/table.ktm"), CP_UTF8));

    int r =
        manager.LoadPlexMap(plat::text::ToUtf16(server.Url("/t.ktm"), CP_UTF8).c_str(), nullptr);
    EXPECT_NE(r, 0);
    EXPECT_FALSE(manager.MapLoaded());
    EXPECT_EQ(GetGlobalPlexMapTree(), nullptr);
    ASSERT_EQ(prompts_.Count(), 2u);
    const std::u16string text = prompts_.Records()[1].text;
    EXPECT_EQ(text.rfind(u"HTTP CODE : 200\r\nURL : ", 0), 0u)
        << std::string(text.begin(), text.end());
    EXPECT_NE(text.find(u"\r\n["), std::u16string::npos);

    // Nothing listens: no answer is a failure too, never an empty table.
    std::u16string closed =
        u"http://127.0.0.1:" +
        plat::text::ToUtf16(std::to_string(testkit::LoopbackServer::ClosedPort()), CP_UTF8) +
        u"/t.ktm";
    EXPECT_EQ(manager.LoadPlexMap(closed.c_str(), nullptr), kPlexMapHttpError);
    EXPECT_EQ(GetGlobalPlexMapTree(), nullptr);

    // A table whose chunks end before the last one is refused before it is compiled, with
    // the cause in its box.
    server.AddReply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8\r\ndefine =\r\n");
    const size_t boxes = prompts_.Count();
    EXPECT_EQ(
        manager.LoadPlexMap(plat::text::ToUtf16(server.Url("/cut.ktm"), CP_UTF8).c_str(), nullptr),
        kPlexMapHttpError);
    EXPECT_EQ(GetGlobalPlexMapTree(), nullptr);
    ASSERT_EQ(prompts_.Count(), boxes + 1);
    const std::u16string cut = prompts_.Records()[boxes].text;
    EXPECT_EQ(cut.rfind(u"HTTP CODE : 200\r\nURL : ", 0), 0u);
    EXPECT_NE(cut.find(u"last chunk"), std::u16string::npos) << std::string(cut.begin(), cut.end());
  }
  DestroyWindow(w);
}

}  // namespace
