#include "platform/gdi/picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/image_decode.h"
#include "platform/gdi/surface.h"

namespace {

std::vector<uint8_t> Fixture(const std::string& name) {
  std::ifstream in(std::string(PLEXO_TEST_DATA) + "/pictures/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

plat::gdi::Pixels PixelsOf(IPicture* picture) {
  OLE_HANDLE handle = 0;
  picture->get_Handle(&handle);
  return plat::gdi::ReadPixels(reinterpret_cast<HBITMAP>(handle));
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8) {
    int x = (a >> shift) & 0xFF, y = (b >> shift) & 0xFF;
    if (std::abs(x - y) > tolerance) return false;
  }
  return true;
}

}  // namespace

TEST(Picture, EachFormatDecodesToItsSizeAndPixels) {
  struct Probe {
    int x, y;
    uint32_t argb;  // premultiplied, as the bitmap holds it
  };
  struct Case {
    const char* file;
    int width, height;
    SHORT type;
    int tolerance;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      {"tiny24.bmp",
       4,
       3,
       PICTYPE_BITMAP,
       0,
       {{0, 0, 0xFFFF0000}, {3, 0, 0xFFFFFFFF}, {1, 1, 0xFF0A141E}, {2, 2, 0xFFFF00FF}}},
      {"tiny8_top_down.bmp",
       4,
       3,
       PICTYPE_BITMAP,
       0,
       {{0, 0, 0xFFFF0000}, {2, 1, 0xFFC86432}, {0, 2, 0xFFFFFF00}}},
      {"tiny.png",
       4,
       3,
       PICTYPE_BITMAP,
       1,
       {{0, 0, 0xFFFF0000}, {2, 2, 0x80800080}, {3, 2, 0x00000000}, {3, 1, 0xFF000080}}},
      {"tiny.gif",
       4,
       3,
       PICTYPE_BITMAP,
       0,
       {{1, 0, 0xFF00FF00}, {1, 1, 0xFF0A141E}, {3, 2, 0x00000000}}},
      {"quadrants.jpg",
       16,
       16,
       PICTYPE_BITMAP,
       8,
       {{2, 2, 0xFFFF0000}, {13, 2, 0xFF00FF00}, {2, 13, 0xFF0000FF}, {13, 13, 0xFFFFFFFF}}},
      {"two_sizes.ico",
       4,
       4,
       PICTYPE_ICON,
       0,
       {{0, 0, 0x00000000}, {1, 0, 0xFF0000FF}, {3, 3, 0xFF0000FF}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<uint8_t> bytes = Fixture(c.file);
    ASSERT_FALSE(bytes.empty());
    IPicture* picture = nullptr;
    std::string error;
    ASSERT_EQ(plat::gdi::LoadPicture(bytes, &picture, &error), S_OK) << error;
    SHORT type = 0;
    picture->get_Type(&type);
    EXPECT_EQ(type, c.type);
    OLE_XSIZE_HIMETRIC width = 0;
    OLE_YSIZE_HIMETRIC height = 0;
    picture->get_Width(&width);
    picture->get_Height(&height);
    EXPECT_EQ(width, MulDiv(c.width, 2540, 96));
    EXPECT_EQ(height, MulDiv(c.height, 2540, 96));
    plat::gdi::Pixels pixels = PixelsOf(picture);
    ASSERT_EQ(pixels.width, c.width);
    ASSERT_EQ(pixels.height, c.height);
    for (const Probe& p : c.probes) {
      SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
      EXPECT_TRUE(Near(pixels.at(p.x, p.y), p.argb, c.tolerance))
          << std::hex << pixels.at(p.x, p.y) << " expected " << p.argb;
    }
    picture->Release();
  }
}

TEST(Picture, BrokenPicturesGiveAnErrorNeverACrash) {
  long blocks = plat::LiveGlobalBlocks();
  long objects = plat::gdi::LiveObjects();
  // Every prefix of every fixture: each is refused or decoded, within the sanitizers.
  for (const char* file : {"tiny24.bmp", "tiny8_top_down.bmp", "tiny.png", "tiny.gif",
                           "quadrants.jpg", "two_sizes.ico"}) {
    std::vector<uint8_t> bytes = Fixture(file);
    for (size_t n = 0; n < bytes.size(); ++n) {
      IPicture* picture = nullptr;
      HRESULT hr = plat::gdi::LoadPicture(std::span(bytes.data(), n), &picture);
      if (SUCCEEDED(hr))
        picture->Release();
      else
        EXPECT_EQ(picture, nullptr);
    }
  }
  // Headers that lie.
  std::vector<uint8_t> wide = Fixture("tiny24.bmp");
  wide[18] = 0xFF, wide[19] = 0xFF, wide[20] = 0x0F;  // width 1,048,575
  std::vector<uint8_t> gif = Fixture("tiny.gif");
  gif[13 + 48 + 8 + 1 + 4] = 200;  // the frame's width beyond the screen
  std::vector<uint8_t> ico = Fixture("two_sizes.ico");
  ico[6 + 16 + 12] = 0xF0;  // the large image's offset far past the end
  const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
  for (const auto& bytes : {wide, gif, ico, text}) {
    IPicture* picture = nullptr;
    std::string error;
    EXPECT_EQ(plat::gdi::LoadPicture(bytes, &picture, &error), CTL_E_INVALIDPICTURE);
    EXPECT_EQ(picture, nullptr);
    EXPECT_FALSE(error.empty());
  }
  EXPECT_EQ(plat::LiveGlobalBlocks(), blocks);
  EXPECT_EQ(plat::gdi::LiveObjects(), objects);
}

TEST(Picture, LoadsFromAStreamOnGlobalMemoryAndRenders) {
  long blocks = plat::LiveGlobalBlocks();
  std::vector<uint8_t> bytes = Fixture("tiny24.bmp");
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  ASSERT_NE(block, nullptr);
  std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
  GlobalUnlock(block);
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(block, TRUE, &stream), S_OK);
  IPicture* picture = nullptr;
  ASSERT_EQ(OleLoadPicture(stream, static_cast<LONG>(bytes.size()), FALSE, plat::iid_of<IPicture>(),
                           reinterpret_cast<void**>(&picture)),
            S_OK);
  stream->Release();
  EXPECT_EQ(plat::LiveGlobalBlocks(), blocks);  // the stream freed its block
  // Render the whole picture upright, twice its size.
  plat::gdi::Surface surface(8, 6, plat::gdi::Backend::kRaster);
  HDC dc = surface.CreateDC();
  OLE_XSIZE_HIMETRIC w = 0;
  OLE_YSIZE_HIMETRIC h = 0;
  picture->get_Width(&w);
  picture->get_Height(&h);
  ASSERT_EQ(picture->Render(dc, 0, 0, 8, 6, 0, h, w, -h, nullptr), S_OK);
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 7, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 4, 5), RGB(255, 0, 255));
  DeleteDC(dc);
  picture->Release();
  // Bytes of no picture: no picture, an error.
  HGLOBAL junk = GlobalAlloc(GMEM_MOVEABLE, 3);
  ASSERT_EQ(CreateStreamOnHGlobal(junk, TRUE, &stream), S_OK);
  picture = reinterpret_cast<IPicture*>(1);
  EXPECT_EQ(OleLoadPicture(stream, 0, FALSE, plat::iid_of<IPicture>(),
                           reinterpret_cast<void**>(&picture)),
            CTL_E_INVALIDPICTURE);
  EXPECT_EQ(picture, nullptr);
  stream->Release();
  EXPECT_EQ(plat::LiveGlobalBlocks(), blocks);
}
