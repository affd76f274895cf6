// The tree's paint after one scroll step: a 1920 x 1080 tree window with a 40 x 30 background
// picture and item styling (node text colours), over 1k and 100k nodes. The yardstick in the
// same run: the same tree view painted by itself without the control, plus cairo filling the
// same area with the same tile. Only visible items are drawn, so 100k nodes cost as 1k do.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "listctl/tree/tree_control.h"
#include "platform/com/property_bag.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/sys/message_loop.h"
#include "platform/web/html_page.h"
#include "platform/win/message_queue.h"
#include "platform/win/tree_view.h"
#include "platform/win/window.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kTileWidth = 40;
constexpr int kTileHeight = 30;

std::u16string Number(int n) {
  std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

// A 24-bit BMP of the tile, written once beside the benchmark.
std::string TileFile() {
  static const std::string path = [] {
    std::string file = (std::filesystem::temp_directory_path() / "plexo_tree_tile.bmp").string();
    const int stride = (kTileWidth * 3 + 3) / 4 * 4;
    std::string b = "BM";
    auto u16 = [&](uint32_t v) { b.push_back(char(v & 0xFF)), b.push_back(char(v >> 8 & 0xFF)); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    u32(54 + stride * kTileHeight), u32(0), u32(54), u32(40), u32(kTileWidth), u32(kTileHeight);
    u16(1), u16(24), u32(0), u32(stride * kTileHeight), u32(0), u32(0), u32(0), u32(0);
    for (int y = 0; y < kTileHeight; ++y) {
      for (int x = 0; x < kTileWidth; ++x) b += (x + y) % 10 < 2 ? "\xF2\xE4\xD6" : "\xFA\xF3\xEC";
      b.append(static_cast<size_t>(stride - kTileWidth * 3), '\0');
    }
    std::ofstream(file, std::ios::binary) << b;
    return file;
  }();
  return path;
}

HWND Parent() {
  static HWND parent = [] {
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"TreePaintBenchParent";
    RegisterClassExW(&wc);
    return CreateWindowExW(0, u"TreePaintBenchParent", u"", WS_POPUP, 0, 0, kWidth, kHeight,
                           nullptr, nullptr, nullptr, nullptr);
  }();
  return parent;
}

// A memory context the size of the window.
struct Canvas {
  Canvas()
      : dc(CreateCompatibleDC(nullptr)), bitmap(CreateBitmap(kWidth, kHeight, 1, 32, nullptr)) {
    old = SelectObject(dc, bitmap);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

// The control on a page: a dataset of n rows (levels 0 to 2), item styling, the background.
class TreePage {
 public:
  explicit TreePage(int rows) {
    RegisterLuTreeU();
    RegisterLuDataSetU();
    plat::web::Element& ds = page_.AddElement(u"OBJECT", {{u"id", u"ds"}});
    dataset_ = plat::MakeComObject<CLuDataSetU>();
    ds.SetObject(static_cast<IDataSetU*>(dataset_.get()));
    dataset_->SetClientSite(&ds.Site());
    auto& t = dataset_->Table();
    for (const char16_t* name : {u"NAME", u"LVL", u"INK"})
      t.AddColumn(plat::CComBSTR(name), CDataTable::kTypeString, CDataTable::kKindNormal, 20, 0);
    for (int i = 0; i < rows; ++i) {
      std::u16string line = u"Node " + Number(i) + u"," + Number(i % 3) + u",#2050A0";
      t.AppendRow(line.c_str(), CDataTable::kRowNormal, 0);
    }
    plat::web::Element& e = page_.AddElement(u"OBJECT", {{u"id", u"tree"}});
    tree = plat::MakeComObject<CLuTreeU>();
    e.SetObject(static_cast<ITreeU*>(tree.get()));
    tree->SetClientSite(&e.Site());
    auto bag = plat::MakeComObject<plat::PropertyBag>();
    bag->Set(u"DataID", plat::CComVariant(u"ds"));
    bag->Set(u"TextColumn", plat::CComVariant(u"NAME"));
    bag->Set(u"LevelColumn", plat::CComVariant(u"LVL"));
    bag->Set(u"ItemForeColor", plat::CComVariant(u"INK"));
    bag->Set(u"ExpandLevel", plat::CComVariant(u"2"));
    static_cast<IPersistPropertyBag*>(tree.get())->Load(bag.get(), nullptr);
    RECT r{0, 0, kWidth, kHeight};
    tree->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, Parent(), &r);
    std::string url = "file://" + TileFile();
    tree->put_BackImage(plat::CComBSTR(std::u16string(url.begin(), url.end())));
    loop_.PumpUntil([&] { return tree->BackLoader() == nullptr; }, std::chrono::seconds(5));
  }
  ~TreePage() {
    plat::web::ClosePage(&page_);
    tree.Release();
    dataset_.Release();
    plat::win::PumpPending();
  }
  plat::CComPtr<CLuTreeU> tree;

 private:
  plat::MessageLoop loop_;
  plat::web::Document page_;
  plat::CComPtr<CLuDataSetU> dataset_;
};

// The tile's colour at a point of the window whose tile rows start at top (the BMP's rows are
// written bottom up).
uint32_t TileColour(int x, int y, int top) {
  const int ty = ((y - top) % kTileHeight + kTileHeight) % kTileHeight;
  return (x + (kTileHeight - 1 - ty)) % 10 < 2 ? 0xD6E4F2 : 0xECF3FA;
}

// Whether a paint shows the tile down the right edge (from the first root's row top) and the
// node texts in their colour.
bool PaintLooksRight(HWND tree, const Canvas& canvas) {
  RECT client, root;
  GetClientRect(tree, &client);
  if (!TreeView_GetItemRect(tree, TreeView_GetRoot(tree), &root, FALSE)) return false;
  plat::gdi::Pixels pixels = plat::gdi::ReadPixels(canvas.bitmap);
  int ink = 0;
  for (int y = 0; y < client.bottom; ++y) {
    if ((pixels.at(client.right - 1, y) & 0xFFFFFF) != TileColour(client.right - 1, y, root.top))
      return false;
    for (int x = 0; x < 200; ++x) ink += (pixels.at(x, y) & 0xFFFFFF) == 0x2050A0;
  }
  return ink > 50;
}

// One scroll step (down, then back up on the next turn) and the paint that follows.
void BM_TreeScrollPaint(benchmark::State& state) {
  TreePage page(static_cast<int>(state.range(0)));
  HWND tree = page.tree->TreeWindow();
  Canvas canvas;
  // Checked before timing: a paint after a scroll step.
  SendMessageW(tree, WM_VSCROLL, SB_LINEDOWN, 0);
  SendMessageW(tree, WM_PAINT, reinterpret_cast<WPARAM>(canvas.dc), 0);
  if (!PaintLooksRight(tree, canvas)) {
    state.SkipWithError("the paint does not show the tile and the node texts");
    return;
  }
  SendMessageW(tree, WM_VSCROLL, SB_LINEUP, 0);
  bool down = true;
  for (auto _ : state) {
    SendMessageW(tree, WM_VSCROLL, down ? SB_LINEDOWN : SB_LINEUP, 0);
    SendMessageW(tree, WM_PAINT, reinterpret_cast<WPARAM>(canvas.dc), 0);
    down = !down;
  }
}

// The yardstick's first half: the same tree view without the control, painting itself.
void BM_PlainTreeViewPaint(benchmark::State& state) {
  HWND tree = CreateWindowExW(
      0, WC_TREEVIEWW, u"",
      WS_CHILD | WS_VISIBLE | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
      0, 0, kWidth, kHeight, Parent(), nullptr, nullptr, nullptr);
  const int rows = static_cast<int>(state.range(0));
  HTREEITEM parents[3] = {};
  for (int i = 0; i < rows; ++i) {
    std::u16string text = u"Node " + Number(i);
    TVINSERTSTRUCTW insert;
    insert.hParent = i % 3 == 0 ? TVI_ROOT : parents[i % 3 - 1];
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = text.data();
    parents[i % 3] = TreeView_InsertItem(tree, &insert);
    if (i % 3) TreeView_Expand(tree, parents[i % 3 - 1], TVE_EXPAND);
  }
  SendMessageW(tree, TVM_SETITEMHEIGHT, 18, 0);
  Canvas canvas;
  bool down = true;
  for (auto _ : state) {
    SendMessageW(tree, WM_VSCROLL, down ? SB_LINEDOWN : SB_LINEUP, 0);
    SendMessageW(tree, WM_PAINT, reinterpret_cast<WPARAM>(canvas.dc), 0);
    down = !down;
  }
  DestroyWindow(tree);
}

// The yardstick's second half: cairo tiling the window's area with the tile.
void BM_CairoTileFill(benchmark::State& state) {
  cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kTileWidth, kTileHeight);
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_t* cr = cairo_create(target);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
  for (auto _ : state) {
    cairo_set_source(cr, pattern);
    cairo_paint(cr);
    cairo_surface_flush(target);
  }
  cairo_pattern_destroy(pattern);
  cairo_destroy(cr);
  cairo_surface_destroy(target);
  cairo_surface_destroy(tile);
}

BENCHMARK(BM_TreeScrollPaint)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTreeViewPaint)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoTileFill)->Unit(benchmark::kMillisecond);

void PrintRatios(const plexo_bench::RatioReporter& r) {
  const double tree1k = r.Time("BM_TreeScrollPaint/1000");
  const double tree100k = r.Time("BM_TreeScrollPaint/100000");
  const double plain = r.Time("BM_PlainTreeViewPaint/1000");
  const double cairo = r.Time("BM_CairoTileFill");
  if (tree1k > 0 && plain + cairo > 0)
    std::printf("ratio tree paint 1k / (tree view paint + cairo tile fill): %.2f (goal <= 1.5)\n",
                tree1k / (plain + cairo));
  if (tree1k > 0 && tree100k > 0)
    std::printf("growth tree paint 1k -> 100k nodes: %.2f (goal: flat)\n", tree100k / tree1k);
}

}  // namespace

int main(int argc, char** argv) { return plexo_bench::RunAndPrint(argc, argv, PrintRatios); }
