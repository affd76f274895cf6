// Memory metafiles: the header and records written for drawing calls, read back record by
// record (sizes, functions, parameters), the object table, text in the font's code page,
// and drawing in MM_TEXT recorded in the metafile's own mapping.
#include "platform/gdi/metafile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"

namespace {

struct Record {
  WORD function;
  std::vector<WORD> params;
};

uint16_t Word(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// Reads a metafile's header and records; fails the test on an inconsistent size.
std::vector<Record> Walk(const std::vector<uint8_t>& bits, WORD* objects = nullptr) {
  std::vector<Record> records;
  EXPECT_GE(bits.size(), 18u);
  if (bits.size() < 18) return records;
  EXPECT_EQ(Word(bits, 0), 1);       // in memory
  EXPECT_EQ(Word(bits, 2), 9);       // header words
  EXPECT_EQ(Word(bits, 4), 0x0300);  // version
  const uint32_t total = Word(bits, 6) | uint32_t{Word(bits, 8)} << 16;
  EXPECT_EQ(2 * size_t{total}, bits.size());
  if (objects) *objects = Word(bits, 10);
  const uint32_t max_record = Word(bits, 12) | uint32_t{Word(bits, 14)} << 16;
  uint32_t longest = 0;
  size_t at = 18;
  while (at + 6 <= bits.size()) {
    const uint32_t size = Word(bits, at) | uint32_t{Word(bits, at + 2)} << 16;
    EXPECT_GE(size, 3u);
    if (size < 3 || at + 2 * size_t{size} > bits.size()) {
      ADD_FAILURE() << "record at " << at << " of " << size << " words runs past the end";
      break;
    }
    Record r{Word(bits, at + 4), {}};
    for (uint32_t i = 3; i < size; ++i) r.params.push_back(Word(bits, at + 2 * i));
    records.push_back(r);
    longest = std::max(longest, size);
    at += 2 * size_t{size};
  }
  EXPECT_EQ(at, bits.size());
  EXPECT_EQ(longest, max_record);
  EXPECT_FALSE(records.empty());
  if (!records.empty()) {
    EXPECT_EQ(records.back().function, META_EOF);
  }
  return records;
}

std::vector<uint8_t> Bits(HMETAFILE metafile) {
  std::vector<uint8_t> bits(GetMetaFileBitsEx(metafile, 0, nullptr));
  EXPECT_EQ(GetMetaFileBitsEx(metafile, static_cast<UINT>(bits.size()), bits.data()), bits.size());
  return bits;
}

WORD Signed(int v) { return static_cast<WORD>(static_cast<int16_t>(v)); }

TEST(MetafileTest, RecordsTheMappingObjectsShapesAndText) {
  HDC dc = CreateMetaFileW(nullptr);
  ASSERT_TRUE(dc);
  EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_METAFILE);
  EXPECT_EQ(CreateMetaFileW(u"/tmp/x.wmf"), nullptr);
  SetMapMode(dc, MM_ISOTROPIC);
  SetWindowExtEx(dc, 2100, -2970, nullptr);
  SetViewportExtEx(dc, 2100, 2970, nullptr);
  SetBkMode(dc, TRANSPARENT);
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(1, 2, 3));
  HGDIOBJ old_pen = SelectObject(dc, pen);
  Rectangle(dc, 10, -20, 110, -220);
  SelectObject(dc, old_pen);
  DeleteObject(pen);
  LOGFONTW lf{};
  lf.lfHeight = 40;
  lf.lfCharSet = 129;  // Hangul: the text in code page 949
  std::u16string face = u"Arial";
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  HFONT font = CreateFontIndirectW(&lf);
  SelectObject(dc, font);
  TextOutW(dc, 5, -6, u"가A", 2);
  // Drawing in MM_TEXT lands in the metafile's own mapping: device (10, 20) is (10, -20).
  const int saved = SaveDC(dc);
  SetMapMode(dc, MM_TEXT);
  MoveToEx(dc, 10, 20, nullptr);
  RestoreDC(dc, saved);
  LineTo(dc, 30, -40);
  HMETAFILE metafile = CloseMetaFile(dc);
  ASSERT_TRUE(metafile);
  WORD objects = 0;
  const std::vector<Record> records = Walk(Bits(metafile), &objects);
  EXPECT_TRUE(DeleteMetaFile(metafile));
  EXPECT_EQ(GetMetaFileBitsEx(metafile, 0, nullptr), 0u);

  std::vector<WORD> functions;
  for (const Record& r : records) functions.push_back(r.function);
  const std::vector<WORD> expected{META_SETMAPMODE,
                                   META_SETWINDOWEXT,
                                   META_SETVIEWPORTEXT,
                                   META_SETBKMODE,
                                   META_CREATEPENINDIRECT,
                                   META_SELECTOBJECT,
                                   META_CREATEBRUSHINDIRECT,
                                   META_SELECTOBJECT,
                                   META_CREATEFONTINDIRECT,
                                   META_SELECTOBJECT,
                                   META_RECTANGLE,
                                   META_CREATEPENINDIRECT,
                                   META_SELECTOBJECT,
                                   META_DELETEOBJECT,
                                   META_CREATEFONTINDIRECT,
                                   META_SELECTOBJECT,
                                   META_TEXTOUT,
                                   META_SAVEDC,
                                   META_MOVETO,
                                   META_RESTOREDC,
                                   META_LINETO,
                                   META_EOF};
  ASSERT_EQ(functions, expected);
  EXPECT_EQ(records[0].params, (std::vector<WORD>{MM_ISOTROPIC}));
  EXPECT_EQ(records[1].params, (std::vector<WORD>{Signed(-2970), 2100}));  // y, then x
  EXPECT_EQ(records[2].params, (std::vector<WORD>{2970, 2100}));
  EXPECT_EQ(records[4].params, (std::vector<WORD>{PS_SOLID, 3, 0, 0x0201, 0x0003}));
  EXPECT_EQ(records[5].params, (std::vector<WORD>{0}));
  EXPECT_EQ(records[10].params,
            (std::vector<WORD>{Signed(-220), 110, Signed(-20), 10}));  // bottom, right, top, left
  // The stock pen goes into a free slot; the deleted pen's slot (0) is freed after it.
  EXPECT_EQ(records[12].params, (std::vector<WORD>{3}));
  EXPECT_EQ(records[13].params, (std::vector<WORD>{0}));
  // The new font takes the freed slot 0.
  EXPECT_EQ(records[15].params, (std::vector<WORD>{0}));
  EXPECT_EQ(records[14].params[0], 40);
  EXPECT_EQ(records[14].params[6] >> 8, 129);
  EXPECT_EQ(records[14].params[9], 'A' | 'r' << 8);
  // "가A" in code page 949: B0 A1 41, padded to four bytes.
  EXPECT_EQ(records[16].params, (std::vector<WORD>{3, 0xA1B0, 0x0041, Signed(-6), 5}));
  EXPECT_EQ(records[18].params, (std::vector<WORD>{Signed(-20), 10}));
  EXPECT_EQ(records[19].params, (std::vector<WORD>{1}));
  EXPECT_EQ(records[20].params, (std::vector<WORD>{Signed(-40), 30}));
  EXPECT_EQ(objects, 4);
  DeleteObject(font);
}

TEST(MetafileTest, DrawTextLinesAreClippedExtTextOut) {
  HDC dc = CreateMetaFileW(nullptr);
  SetMapMode(dc, MM_ISOTROPIC);
  SetWindowExtEx(dc, 1000, -1000, nullptr);
  SetViewportExtEx(dc, 1000, 1000, nullptr);
  SetTextAlign(dc, TA_CENTER);
  RECT box{0, -100, 1000, -500};
  DrawTextW(dc, u"one\ntwo", -1, &box, DT_LEFT);
  const std::vector<Record> records = Walk(Bits(CloseMetaFile(dc)));
  std::vector<Record> texts;
  for (const Record& r : records)
    if (r.function == META_EXTTEXTOUT) texts.push_back(r);
  ASSERT_EQ(texts.size(), 2u);
  // y, x, length, ETO_CLIPPED, the rectangle, the bytes.
  EXPECT_EQ(texts[0].params[1], 0);
  EXPECT_EQ(static_cast<int16_t>(texts[0].params[0]), -100);
  EXPECT_LT(static_cast<int16_t>(texts[1].params[0]), -100);  // the second line lower down
  EXPECT_EQ(texts[0].params[2], 3);
  EXPECT_EQ(texts[0].params[3], ETO_CLIPPED);
  EXPECT_EQ(texts[0].params[8], 'o' | 'n' << 8);
  // Lines are placed by their top left corner, and the DC's alignment comes back after.
  std::vector<WORD> aligns;
  for (const Record& r : records)
    if (r.function == META_SETTEXTALIGN) aligns.push_back(r.params[0]);
  EXPECT_EQ(aligns, (std::vector<WORD>{TA_CENTER, 0, TA_CENTER, 0, TA_CENTER}));
}

}  // namespace
