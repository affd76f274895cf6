// The dataset and image-set links: finding the peer by element id through the three kinds
// of container, the cookie on every forwarded notification, rebinding and unbinding, and a
// logical dataset that follows the dataset it mirrors.
#include "common/dataset_link.h"

#include <gtest/gtest.h>

#include "dataset/control/tests/dataset_fixture.h"
#include "platform/web/container.h"
#include "testing/live_objects.h"

using namespace dstest;

namespace {

// The owning control of the links (a grid in the product): records "cookie:Name(args)".
class TestOwner : public IImageSetLinkHandler {
 public:
  explicit TestOwner(plat::web::ClientSite* site) : site_(site) {}
  Log log;
  plat::web::ClientSite* LinkClientSite() override { return site_; }

  HRESULT OnLoadStarted(LONG c) override { return Note(c, "OnLoadStarted"); }
  HRESULT OnLayoutChanged(LONG c, LONG n) override { return Note(c, "OnLayoutChanged", n); }
  HRESULT OnLoadProcess(LONG c, LONG n) override { return Note(c, "OnLoadProcess", n); }
  HRESULT OnLoadCompleted(LONG c, LONG n) override { return Note(c, "OnLoadCompleted", n); }
  HRESULT CanRowPosChange(LONG c, LONG row, BOOL* change) override {
    *change = TRUE;
    return Note(c, "CanRowPosChange", row);
  }
  HRESULT OnRowPosChanged(LONG c, LONG n) override { return Note(c, "OnRowPosChanged", n); }
  HRESULT OnRowsetChanged(LONG c) override { return Note(c, "OnRowsetChanged"); }
  HRESULT OnRowStatChanged(LONG c, LONG n) override { return Note(c, "OnRowStatChanged", n); }
  HRESULT OnRowInserted(LONG c, LONG n) override { return Note(c, "OnRowInserted", n); }
  HRESULT OnRowDeleted(LONG c, LONG n) override { return Note(c, "OnRowDeleted", n); }
  HRESULT OnColumnChanged(LONG c, LONG row, LONG) override {
    return Note(c, "OnColumnChanged", row);
  }
  HRESULT OnImageSetLoadError(LONG c) override { return Note(c, "OnImageSetLoadError"); }

 private:
  HRESULT Note(LONG cookie, const char* name, LONG n = INT32_MIN) {
    std::string line = std::to_string(cookie) + ":" + name;
    if (n != INT32_MIN) line += "(" + std::to_string(n) + ")";
    log.push_back(line);
    return S_OK;
  }
  plat::web::ClientSite* site_;
};

// An image set that only keeps its sinks and its Name.
class FakeImageSet : public plat::ComObject<plat::DispatchImpl<FakeImageSet, IImageSetU>> {
 public:
  static std::span<const plat::DispMember<FakeImageSet>> DispMembers() { return {}; }
  std::vector<CComPtr<IImageSetUNotify>> sinks;
  HRESULT get_SyncLoad(BOOL*) override { return E_NOTIMPL; }
  HRESULT put_SyncLoad(BOOL) override { return E_NOTIMPL; }
  HRESULT get_CacheLoad(BOOL*) override { return E_NOTIMPL; }
  HRESULT put_CacheLoad(BOOL) override { return E_NOTIMPL; }
  HRESULT get_ErrorMsg(BSTR*) override { return E_NOTIMPL; }
  HRESULT Reset() override { return E_NOTIMPL; }
  HRESULT get_DataID(BSTR*) override { return E_NOTIMPL; }
  HRESULT put_DataID(BSTR) override { return E_NOTIMPL; }
  HRESULT AddSink(IUnknown* sink) override {
    sinks.push_back(plat::ComQuery<IImageSetUNotify>(sink));
    return S_OK;
  }
  HRESULT RemoveSink(IUnknown* sink) override {
    auto notify = plat::ComQuery<IImageSetUNotify>(sink);
    std::erase_if(sinks, [&](const auto& s) { return s.get() == notify.get(); });
    return S_OK;
  }
  HRESULT get_Name(BSTR* value) override {
    *value = plat::AllocBstr(u"img");
    return S_OK;
  }
  HRESULT put_Name(BSTR) override { return E_NOTIMPL; }
  HRESULT get_ErrorCode(LONG*) override { return E_NOTIMPL; }
  HRESULT get_Version(BSTR*) override { return E_NOTIMPL; }
};

// A page: elements in document order; an OBJECT element holds its control.
struct Page {
  plat::web::Document document;
  plat::web::ClientSite site{&document};
  CComPtr<CLuDataSetU> Add(std::u16string_view id) {
    auto ds = plat::MakeComObject<CLuDataSetU>();
    auto& e = document.AddElement(u"OBJECT", {{u"id", id}});
    e.SetObject(static_cast<IDataSetU*>(ds.get()));
    ds->SetClientSite(&site);
    return ds;
  }
};

// A link as an owner holds it: one reference from creation until Unbind.
CDataSetLink* NewLink() { return plat::MakeComObject<CDataSetLink>().Detach(); }

TEST(DataSetLink, FindsTheDatasetByIdAndForwardsWithTheCookie) {
  Page page;
  auto ds = page.Add(u"ds1");
  AddColumns(ds.get());
  AddRows(ds.get(), {u"a,x,1", u"b,y,2"});
  TestOwner owner(&page.site);
  CDataSetLink* link = NewLink();
  EXPECT_EQ(link->BindByID(&owner, u"DS1", 0, 1), S_OK);
  EXPECT_EQ(link->Target(), static_cast<IDataSetU*>(ds.get()));
  ds->SetRowPos(0);
  ds->put_RowPosition(2);
  ds->MarkAll();
  EXPECT_EQ(owner.log, (Log{"1:CanRowPosChange(1)", "1:OnRowPosChanged(2)", "1:OnRowsetChanged"}));
  link->Unbind();
  EXPECT_EQ(ds->Sinks().size(), 0u);
}

TEST(DataSetLink, LookupRules) {
  struct Case {
    const char* name;
    std::vector<std::u16string> ids;  // elements in order; "-" is a DIV without control
    const char16_t* wanted;
    int found;  // index of the dataset expected, -1 none
  };
  const Case cases[] = {
      {"A to Z folded", {u"Grid1"}, u"GRID1", 0},
      {"other letters exact", {u"\u00C4bc"}, u"\u00E4bc", -1},
      {"other letters same", {u"\u00C4bc"}, u"\u00C4BC", 0},
      {"first element decides", {u"-d", u"d"}, u"d", -1},
      {"second id", {u"a", u"b"}, u"B", 1},
      {"empty id", {u"a"}, u"", -1},
      {"longer id", {u"ds10"}, u"ds1", -1},
      {"shorter id", {u"ds"}, u"ds1", -1},
      // The element's id counts up to a NUL in it, as a C string compares.
      {"id read up to a NUL", {std::u16string(u"ds1\0x", 5)}, u"DS1", 0},
      {"NUL first", {std::u16string(u"\0ds1", 4), u"ds1"}, u"ds1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    std::vector<CComPtr<CLuDataSetU>> sets;
    for (const auto& id : c.ids) {
      if (id[0] == u'-') {
        page.document.AddElement(u"DIV", {{u"id", std::u16string_view(id).substr(1)}});
        sets.push_back(nullptr);
      } else {
        sets.push_back(page.Add(id));
      }
    }
    TestOwner owner(&page.site);
    CDataSetLink* link = NewLink();
    EXPECT_EQ(link->BindByID(&owner, c.wanted, 0, 1), S_OK);
    IDataSetU* expected = c.found < 0 ? nullptr : static_cast<IDataSetU*>(sets[c.found].get());
    EXPECT_EQ(link->Target(), expected);
    link->Unbind();
  }
}

TEST(DataSetLink, ItemContainerAndEnumerationRoutes) {
  auto ds = plat::MakeComObject<CLuDataSetU>();
  ds->put_Name(CComBSTR(u"Orders"));
  auto other = plat::MakeComObject<CLuDataSetU>();
  other->put_Name(CComBSTR(u"Other"));

  // Item container: the object of that name.
  plat::web::SimpleObjectContainer items(true);
  items.Add(u"orders", static_cast<IDataSetU*>(ds.get()));
  plat::web::ClientSite item_site;
  item_site.SetObjectContainer(&items);
  TestOwner item_owner(&item_site);
  CDataSetLink* link = NewLink();
  link->BindByID(&item_owner, u"orders", 0, 1);
  EXPECT_EQ(link->Target(), static_cast<IDataSetU*>(ds.get()));
  link->Unbind();

  // Enumeration: the first embedded dataset whose Name matches (A to Z folded).
  plat::web::SimpleObjectContainer listed(false);
  listed.Add(u"x", static_cast<IDataSetU*>(other.get()));
  listed.Add(u"y", static_cast<IDataSetU*>(ds.get()));
  plat::web::ClientSite list_site;
  list_site.SetObjectContainer(&listed);
  TestOwner list_owner(&list_site);
  link = NewLink();
  link->BindByID(&list_owner, u"ORDERS", 0, 1);
  EXPECT_EQ(link->Target(), static_cast<IDataSetU*>(ds.get()));
  link->Unbind();

  // No site: nothing found, no error.
  TestOwner lost(nullptr);
  link = NewLink();
  EXPECT_EQ(link->BindByID(&lost, u"orders", 0, 1), S_OK);
  EXPECT_EQ(link->Target(), nullptr);
  link->Unbind();
}

TEST(DataSetLink, RebindEmptyIdOwnerlessAndDispatch) {
  Page page;
  auto ds = page.Add(u"ds1");
  TestOwner owner(&page.site);
  CDataSetLink* link = NewLink();
  link->BindByID(&owner, u"ds1", 0, 1);
  link->BindByID(&owner, u"ds1", 0, 3);  // re-registers: still one sink
  EXPECT_EQ(ds->Sinks().size(), 1u);
  ds->MarkAll();
  EXPECT_EQ(owner.log, (Log{}));  // no rows: nothing marked, nothing sent
  ds->Table().AddColumn(CComBSTR(u"A"), 1, 0, 5, 0);
  AddRows(ds.get(), {u"x"});
  ds->MarkAll();
  EXPECT_EQ(owner.log, (Log{"3:OnRowsetChanged"}));

  // Not IDispatch, but Invoke through the notify interface reaches the owner.
  CComPtr<IDispatch> disp;
  EXPECT_EQ(link->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp)), E_NOINTERFACE);
  CComPtr<IDataSetUNotify> notify =
      plat::ComQuery<IDataSetUNotify>(static_cast<IDataSetUNotify*>(link));
  ASSERT_TRUE(notify);
  EXPECT_EQ(plat::DispatchCall(notify, DISPID_IDataSetUNotify_OnRowPosChanged, DISPATCH_METHOD,
                               {CComVariant(LONG{5})}, nullptr),
            S_OK);
  EXPECT_EQ(owner.log.back(), "3:OnRowPosChanged(5)");

  // An empty id unbinds.
  EXPECT_EQ(link->BindByID(&owner, u"", 0, 1), S_OK);
  EXPECT_EQ(link->Target(), nullptr);
  EXPECT_EQ(ds->Sinks().size(), 0u);

  // Without an owner a move is never blocked.
  link->BindByID(nullptr, u"ds1", 0, 1);
  BOOL change = 0;
  EXPECT_EQ(link->CanRowPosChange(1, &change), E_NOTIMPL);
  EXPECT_EQ(change, -1);
  EXPECT_EQ(link->OnRowsetChanged(), E_NOTIMPL);
  notify.Release();
  const long before = testkit::SettledComObjects();
  link->Unbind();
  EXPECT_EQ(testkit::SettledComObjects(), before - 1);
}

TEST(DataSetLink, BindToObject) {
  auto ds = plat::MakeComObject<CLuDataSetU>();
  TestOwner owner(nullptr);
  CDataSetLink* link = NewLink();
  EXPECT_EQ(link->BindToObject(&owner, static_cast<IDataSetU*>(ds.get()), 0, 4), S_OK);
  EXPECT_EQ(link->Target(), static_cast<IDataSetU*>(ds.get()));
  EXPECT_EQ(ds->Sinks().size(), 1u);
  auto not_a_dataset = plat::MakeComObject<FakeImageSet>();
  EXPECT_EQ(link->BindToObject(&owner, static_cast<IImageSetU*>(not_a_dataset.get()), 0, 4),
            E_NOINTERFACE);
  EXPECT_EQ(link->Target(), nullptr);
  EXPECT_EQ(ds->Sinks().size(), 0u);
  link->Unbind();
}

TEST(DataSetLink, ImageSetLink) {
  plat::web::Document document;
  plat::web::ClientSite site(&document);
  auto images = plat::MakeComObject<FakeImageSet>();
  document.AddElement(u"OBJECT", {{u"id", u"img1"}})
      .SetObject(static_cast<IImageSetU*>(images.get()));
  TestOwner owner(&site);
  CImageSetLink* link = plat::MakeComObject<CImageSetLink>().Detach();
  EXPECT_EQ(link->BindByID(&owner, u"IMG1", 2), S_OK);
  ASSERT_EQ(images->sinks.size(), 1u);
  images->sinks[0]->OnLoadStarted();
  images->sinks[0]->OnLoadCompleted(7);
  images->sinks[0]->OnLoadError();
  EXPECT_EQ(owner.log, (Log{"2:OnLoadStarted", "2:OnLoadCompleted(7)", "2:OnImageSetLoadError"}));
  CComPtr<IDispatch> disp;
  EXPECT_EQ(link->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp)), E_NOINTERFACE);
  link->Unbind();
  EXPECT_TRUE(images->sinks.empty());
}

TEST(DataSetLink, LogicalDatasetFollowsTheDatasetItMirrors) {
  Page page;
  auto source = page.Add(u"src");
  auto mirror = page.Add(u"mirror");
  mirror->put_Logical(-1);
  mirror->put_GroupExpr(CComBSTR(u"ID,NAME,QTY"));
  mirror->put_DataID(CComBSTR(u"SRC"));
  ASSERT_EQ(mirror->LinkedDataSet(), static_cast<IDataSetU*>(source.get()));
  Log log;
  auto script = AdviseScript(mirror.get(), &log);
  Load(source.get(), ImageOf({u"a,x,1", u"b,y,2"}));
  LONG rows = 0, status = 0;
  mirror->get_CountRow(&rows);
  mirror->get_Status(&status);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(status, 4);
  EXPECT_EQ(Cell(mirror.get(), 2, 5), u"2");  // ID, QTY_1 (NAME "x"), QTY_2 (NAME "y")
  EXPECT_EQ(log.back(), "E OnRowPosChanged(1)");
  mirror->put_Logical(0);
  EXPECT_EQ(source->Sinks().size(), 0u);
}

}  // namespace
