// The tree's load: 100k dataset rows with levels 0 to 5 become nodes through the level
// column's parent rule, in type mode and in image mode with 1,000 distinct picture names; the
// same parent structure built into a plain in-memory tree in the same run is the yardstick.
// One row appended after 20k nodes adds its one node.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "listctl/tree/tree_control.h"
#include "platform/com/property_bag.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/picture.h"
#include "platform/web/html_page.h"
#include "platform/win/message_queue.h"
#include "platform/win/tree_view.h"
#include "platform/win/window.h"

namespace {

constexpr int kMaxRows = 100000;
constexpr int kPictureNames = 1000;

struct Row {
  std::u16string name;
  int type = 0;
  int level = 0;
  std::u16string picture;
};

std::u16string Number(int n) {
  std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

// Levels walk up by at most one and fall back anywhere, between 0 and 5.
const std::vector<Row>& SourceRows() {
  static const std::vector<Row> rows = [] {
    std::mt19937 random(11);
    std::vector<Row> out;
    out.reserve(kMaxRows);
    int level = 0;
    for (int i = 0; i < kMaxRows; ++i) {
      Row r;
      r.name = u"Node " + Number(i);
      r.type = static_cast<int>(random() % 6);
      level =
          i == 0 ? 0 : static_cast<int>(random() % static_cast<unsigned>(std::min(level + 2, 6)));
      r.level = level;
      r.picture = u"pic" + Number(static_cast<int>(random() % kPictureNames));
      out.push_back(std::move(r));
    }
    return out;
  }();
  return rows;
}

// A picture of one colour.
class SolidPicture : public plat::ComObject<IPicture> {
 public:
  SolidPicture() {
    std::vector<uint32_t> pixels(16 * 16, 0xFF336699);
    bitmap_ = CreateBitmap(16, 16, 1, 32, pixels.data());
  }
  ~SolidPicture() override { DeleteObject(bitmap_); }
  HRESULT get_Handle(OLE_HANDLE* handle) override {
    *handle = reinterpret_cast<OLE_HANDLE>(bitmap_);
    return S_OK;
  }
  HRESULT get_hPal(OLE_HANDLE* palette) override {
    *palette = 0;
    return S_OK;
  }
  HRESULT get_Type(SHORT* type) override {
    *type = PICTYPE_BITMAP;
    return S_OK;
  }
  HRESULT get_Width(OLE_XSIZE_HIMETRIC* width) override {
    *width = 423;
    return S_OK;
  }
  HRESULT get_Height(OLE_YSIZE_HIMETRIC* height) override {
    *height = 423;
    return S_OK;
  }
  HRESULT Render(HDC, LONG, LONG, LONG, LONG, OLE_XPOS_HIMETRIC, OLE_YPOS_HIMETRIC,
                 OLE_XSIZE_HIMETRIC, OLE_YSIZE_HIMETRIC, const RECT*) override {
    return E_NOTIMPL;
  }

 private:
  HBITMAP bitmap_;
};

// An image set that gives a picture for every name.
class ImageSet : public plat::ComObject<plat::DispatchImpl<ImageSet, IImageSetU>, IImageSetUBuf> {
 public:
  static std::span<const plat::DispMember<ImageSet>> DispMembers() { return {}; }
  HRESULT get_SyncLoad(BOOL*) override { return E_NOTIMPL; }
  HRESULT put_SyncLoad(BOOL) override { return E_NOTIMPL; }
  HRESULT get_CacheLoad(BOOL*) override { return E_NOTIMPL; }
  HRESULT put_CacheLoad(BOOL) override { return E_NOTIMPL; }
  HRESULT get_ErrorMsg(BSTR*) override { return E_NOTIMPL; }
  HRESULT Reset() override { return E_NOTIMPL; }
  HRESULT get_DataID(BSTR*) override { return E_NOTIMPL; }
  HRESULT put_DataID(BSTR) override { return E_NOTIMPL; }
  HRESULT AddSink(IUnknown*) override { return S_OK; }
  HRESULT RemoveSink(IUnknown*) override { return S_OK; }
  HRESULT get_Name(BSTR*) override { return E_NOTIMPL; }
  HRESULT put_Name(BSTR) override { return E_NOTIMPL; }
  HRESULT get_ErrorCode(LONG*) override { return E_NOTIMPL; }
  HRESULT get_Version(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetPicture(LPCWSTR, IPicture** picture) override {
    *picture = plat::MakeComObject<SolidPicture>().Detach();
    return S_OK;
  }
};

// A page with the dataset "ds" of n rows, an image set "img" and an active tree bound to them.
class TreePage {
 public:
  TreePage(int rows, bool image_mode) {
    RegisterLuTreeU();
    RegisterLuDataSetU();
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"TreeBenchParent";
    RegisterClassExW(&wc);
    parent_ = CreateWindowExW(0, u"TreeBenchParent", u"", WS_POPUP, 0, 0, 400, 300, nullptr,
                              nullptr, nullptr, nullptr);
    plat::web::Element& ds = page_.AddElement(u"OBJECT", {{u"id", u"ds"}});
    dataset = plat::MakeComObject<CLuDataSetU>();
    ds.SetObject(static_cast<IDataSetU*>(dataset.get()));
    dataset->SetClientSite(&ds.Site());
    auto& t = dataset->Table();
    // The type and the level are numbers, as a page declares them.
    for (const char16_t* name : {u"NAME", u"KIND", u"LVL", u"PIC"}) {
      plat::CComBSTR id(name);
      const bool number = name[0] == u'K' || name[0] == u'L';
      t.AddColumn(id, number ? CDataTable::kTypeInt : CDataTable::kTypeString,
                  CDataTable::kKindNormal, 20, 0);
    }
    const auto& source = SourceRows();
    for (int i = 0; i < rows; ++i) {
      const Row& r = source[static_cast<size_t>(i)];
      std::u16string line =
          r.name + u"," + Number(r.type) + u"," + Number(r.level) + u"," + r.picture;
      t.AppendRow(line.c_str(), CDataTable::kRowNormal, 0);
    }
    images_ = plat::MakeComObject<ImageSet>();
    page_.AddElement(u"OBJECT", {{u"id", u"img"}})
        .SetObject(static_cast<IImageSetU*>(images_.get()));
    plat::web::Element& e = page_.AddElement(u"OBJECT", {{u"id", u"tree"}});
    tree = plat::MakeComObject<CLuTreeU>();
    e.SetObject(static_cast<ITreeU*>(tree.get()));
    tree->SetClientSite(&e.Site());
    auto bag = plat::MakeComObject<plat::PropertyBag>();
    bag->Set(u"DataID", plat::CComVariant(u"ds"));
    bag->Set(u"TextColumn", plat::CComVariant(u"NAME"));
    bag->Set(u"TypeColumn", plat::CComVariant(u"KIND"));
    bag->Set(u"LevelColumn", plat::CComVariant(u"LVL"));
    if (image_mode) {
      bag->Set(u"ImgDataID", plat::CComVariant(u"img"));
      bag->Set(u"ImgDColumn", plat::CComVariant(u"PIC"));
    }
    static_cast<IPersistPropertyBag*>(tree.get())->Load(bag.get(), nullptr);
    RECT r{0, 0, 200, 300};
    tree->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent_, &r);
  }
  ~TreePage() {
    plat::web::ClosePage(&page_);
    tree.Release();
    dataset.Release();
    DestroyWindow(parent_);
    plat::win::PumpPending();
  }

  plat::CComPtr<CLuDataSetU> dataset;
  plat::CComPtr<CLuTreeU> tree;

 private:
  plat::web::Document page_;
  plat::CComPtr<ImageSet> images_;
  HWND parent_ = nullptr;
};

// A load as the dataset's load-completed notice runs it: pictures, clear, every row.
void Load(benchmark::State& state, bool image_mode) {
  const int rows = static_cast<int>(state.range(0));
  TreePage page(rows, image_mode);
  {
    // Checked before timing: a node for every row, with its text, under the parent its level
    // gives (row 2 is one level below row 1 or beside it).
    page.tree->OnLoadCompleted(1, rows);
    HWND tree = page.tree->TreeWindow();
    const CTreeNodeData* first = page.tree->Node(page.tree->ItemOfRow(1));
    const CTreeNodeData* last = page.tree->Node(page.tree->ItemOfRow(rows));
    HTREEITEM second = page.tree->ItemOfRow(2);
    const bool below = SourceRows()[1].level > SourceRows()[0].level;
    if (TreeView_GetCount(tree) != static_cast<UINT>(rows) || !first || !last ||
        first->text != u"Node 0" || last->text != u"Node " + Number(rows - 1) ||
        TreeView_GetParent(tree, second) != (below ? page.tree->ItemOfRow(1) : nullptr)) {
      state.SkipWithError("the load does not give the tree's nodes");
      return;
    }
    // In image mode each node shows the picture of its name: one name, one picture.
    if (image_mode) {
      std::map<std::u16string, LONG> picture_of;
      std::set<LONG> pictures;
      for (int i = 0; i < std::min(rows, 5000); ++i) {
        const CTreeNodeData* node = page.tree->Node(page.tree->ItemOfRow(i + 1));
        const LONG picture = node ? node->default_picture : -1;
        auto [at, added] =
            picture_of.emplace(SourceRows()[static_cast<size_t>(i)].picture, picture);
        if (picture < 0 || at->second != picture) {
          state.SkipWithError("a node does not show the picture of its name");
          return;
        }
        pictures.insert(picture);
      }
      if (pictures.size() != picture_of.size()) {
        state.SkipWithError("two picture names show one picture");
        return;
      }
    }
  }
  for (auto _ : state) {
    page.tree->OnLoadCompleted(1, rows);
    benchmark::DoNotOptimize(page.tree->CurrentItem());
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
void BM_TreeLoadType(benchmark::State& state) { Load(state, false); }
void BM_TreeLoadImage(benchmark::State& state) { Load(state, true); }

// Rows appended one by one after 20k, each with its notice, as a page that adds rows does:
// each notice adds one node, so the time of one does not grow with the tree.
void BM_TreeAppendOneRow(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  TreePage page(rows, false);
  auto& t = page.dataset->Table();
  LONG count = rows;
  for (auto _ : state) {
    t.AppendRow(u"New,1,1,pic1", CDataTable::kRowNormal, 0);
    page.tree->OnRowInserted(1, ++count);
  }
  // Every appended row has its node; rows of one level after each other are siblings.
  HWND tree = page.tree->TreeWindow();
  HTREEITEM first = page.tree->ItemOfRow(rows + 1), last = page.tree->ItemOfRow(count);
  if (TreeView_GetCount(tree) != static_cast<UINT>(count) || !first || !last ||
      TreeView_GetParent(tree, last) != TreeView_GetParent(tree, first)) {
    state.SkipWithError("appended rows are not the tree's nodes");
  }
  state.SetItemsProcessed(state.iterations());
}

// The yardstick: the same parent rule into plain nodes with child lists, texts copied.
void BM_PlainTree(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const auto& source = SourceRows();
  struct Node {
    std::u16string text;
    int level = 0;
    int parent = -1;
    std::vector<int> children;
  };
  for (auto _ : state) {
    std::vector<Node> nodes;
    nodes.reserve(static_cast<size_t>(rows));
    int prev = -1;
    for (int i = 0; i < rows; ++i) {
      const Row& r = source[static_cast<size_t>(i)];
      int parent = -1;
      if (prev >= 0) {
        int p = nodes[static_cast<size_t>(prev)].level;
        if (r.level == p) {
          parent = nodes[static_cast<size_t>(prev)].parent;
        } else if (r.level > p) {
          parent = prev;
        } else {
          parent = prev;
          for (int up = p - r.level + 1; up > 0 && parent >= 0; --up)
            parent = nodes[static_cast<size_t>(parent)].parent;
        }
      }
      nodes.push_back(Node{r.name, r.level, parent, {}});
      if (parent >= 0) nodes[static_cast<size_t>(parent)].children.push_back(i);
      prev = i;
    }
    benchmark::DoNotOptimize(nodes.data());
  }
  state.SetItemsProcessed(state.iterations() * rows);
}

BENCHMARK(BM_TreeLoadType)->Arg(10000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeLoadImage)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeAppendOneRow)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTree)->Arg(100000)->Unit(benchmark::kMillisecond);

void PrintRatios(const plexo_bench::RatioReporter& r) {
  const double type10k = r.Time("BM_TreeLoadType/10000");
  const double type20k = r.Time("BM_TreeLoadType/20000");
  const double type100k = r.Time("BM_TreeLoadType/100000");
  const double image100k = r.Time("BM_TreeLoadImage/100000");
  const double append20k = r.Time("BM_TreeAppendOneRow/20000");
  const double plain100k = r.Time("BM_PlainTree/100000");
  if (type100k > 0 && plain100k > 0)
    std::printf("ratio tree load 100k / plain tree 100k: %.2f (goal <= 3)\n", type100k / plain100k);
  if (type10k > 0 && type100k > 0)
    std::printf("growth tree load 10k -> 100k: %.2f (goal <= 12)\n", type100k / type10k);
  if (image100k > 0 && type100k > 0)
    std::printf("ratio image mode / type mode 100k: %.2f (goal <= 1.3)\n", image100k / type100k);
  if (append20k > 0 && type20k > 0)
    std::printf("ratio one appended row / load 20k: %.2f (goal <= 1)\n", append20k / type20k);
}

}  // namespace

int main(int argc, char** argv) { return plexo_bench::RunAndPrint(argc, argv, PrintRatios); }
