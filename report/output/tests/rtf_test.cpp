// The report's RTF document (IDataSetUBuf::GetBuffer): the header and picture framing byte
// for byte, the goals by orientation and paper, the hexadecimal lines, every picture a
// metafile whose records are whole and end with META_EOF, independent buffers, and a report
// without items.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "dataset/control/dataset_control.h"
#include "platform/com/bstr.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/utf8.h"
#include "platform/web/html_page.h"
#include "report/output/report_control.h"
#include "report/output/rtf_builder.h"

namespace {

using plat::CComBSTR;

TEST(RtfText, HexLinesAndGoals) {
  struct Case {
    size_t bytes;
    size_t length;
  };
  constexpr Case kCases[] = {{0, 0}, {1, 2}, {38, 76}, {39, 80}, {40, 82}, {78, 160}, {79, 162}};
  for (const Case& c : kCases) {
    std::vector<uint8_t> bits(c.bytes, 0xAB);
    const std::string hex = CMetafileBits::Hex(bits.data(), bits.size());
    EXPECT_EQ(hex.size(), c.length) << c.bytes;
    EXPECT_EQ(hex.size(), 2 * c.bytes + 2 * (c.bytes / 39));
  }
  std::vector<uint8_t> bits(40);
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(i * 7);
  const std::string hex = CMetafileBits::Hex(bits.data(), bits.size());
  EXPECT_EQ(hex.substr(0, 8), "00070e15");
  EXPECT_EQ(hex.substr(76, 6), "0a\r\n11");  // byte 38, the line end, byte 39
  // 78 bytes: two full lines of 78 digits, each ended by CR LF.
  const std::vector<uint8_t> lines(78, 0x5c);
  EXPECT_EQ(CMetafileBits::Hex(lines.data(), lines.size()), [] {
    std::string line;
    for (int i = 0; i < 39; ++i) line += "5c";
    return line + "\r\n" + line + "\r\n";
  }());
  // Every byte value, against an independent formatting.
  std::vector<uint8_t> values(256);
  std::string digits;
  for (int b = 0; b < 256; ++b) {
    values[b] = static_cast<uint8_t>(b);
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", b);
    digits += pair;
    if ((b + 1) % 39 == 0) digits += "\r\n";
  }
  EXPECT_EQ(CMetafileBits::Hex(values.data(), values.size()), digits);

  struct Goal {
    LONG w, h;
    bool landscape;
    LONG gw, gh;
  };
  constexpr Goal kGoals[] = {{2100, 2970, false, 11398, 16154},
                             {2970, 2100, true, 16154, 11398},
                             {2970, 4200, false, 16120, 22844},  // A3 keeps its aspect
                             {1050, 1485, false, 5699, 8077}};
  for (const Goal& g : kGoals) {
    LONG w = 0, h = 0;
    RtfGoals(g.w, g.h, g.landscape, &w, &h);
    EXPECT_EQ(w, g.gw) << g.w;
    EXPECT_EQ(h, g.gh) << g.h;
  }
}

class RtfPage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterLuReportU(), S_OK);
    ASSERT_EQ(RegisterLuDataSetU(), S_OK);
    const std::string html =
        "<object id=detail classid=\"Data.LuDataSetU.1\"></object>"
        "<object id=rep classid=\"Report.LuReportU.1\"><param name=DetailDataID value=detail>"
        "<param name=Landscape value=false></object>";
    ASSERT_EQ(plat::web::ParsePageInto(html, "utf-8", &page_), 0);
    plat::web::PageBuildReport built;
    plat::web::CreatePageObjects(&page_, 65001, &built);
    plat::CComPtr<IDataSetU> ds =
        plat::ComQuery<IDataSetU>(page_.GetElementById(u"detail")->Object());
    const std::string path = std::string(PLEXO_TEST_DATA) + "/sales.xml";
    ASSERT_EQ(ds->ImportXML(CComBSTR(plat::utf8::ToUtf16(path)), CComBSTR(u""), 0), S_OK);
    auto* control = static_cast<CLuDataSetU*>(ds.get());
    ASSERT_TRUE(loop_.PumpUntil([&] { return !control->Importing(); }, std::chrono::seconds(20)));
    report_ = static_cast<CLuReportU*>(
        plat::ComQuery<IReportU>(page_.GetElementById(u"rep")->Object()).get());
  }
  void TearDown() override { plat::web::ClosePage(&page_); }
  std::string Buffer() {
    LONG size = -1;
    LPSTR text = nullptr;
    EXPECT_EQ(report_->GetBuffer(&size, &text), S_OK);
    if (!text) return {};
    std::string out(text, static_cast<size_t>(size));
    CoTaskMemFree(text);
    return out;
  }

  plat::MessageLoop loop_;
  plat::web::Document page_;
  CLuReportU* report_ = nullptr;
};

// The pictures' bits, each checked as a metafile: header, whole records, META_EOF last.
std::vector<std::vector<uint8_t>> Pictures(const std::string& rtf) {
  std::vector<std::vector<uint8_t>> out;
  const std::regex picture(
      "\\{\\\\pict\\\\wmetafile8\\\\picw1\\\\pich1\\\\picwgoal\\d+\\\\pichgoal\\d+\r\n"
      "([0-9a-f\r\n]*)\r\n\\}\\\\par\r\n");
  for (std::sregex_iterator it(rtf.begin(), rtf.end(), picture), end; it != end; ++it) {
    std::string hex = (*it)[1];
    std::erase(hex, '\r');
    std::erase(hex, '\n');
    std::vector<uint8_t> bits;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
      bits.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    EXPECT_GE(bits.size(), 24u);
    if (bits.size() < 24) continue;
    auto word = [&](size_t at) { return bits[at] | bits[at + 1] << 8; };
    EXPECT_EQ(word(0), 1);
    EXPECT_EQ(word(2), 9);
    EXPECT_EQ(2 * size_t(word(6) | word(8) << 16), bits.size());
    size_t at = 18, last = 0;
    while (at + 6 <= bits.size()) {
      const size_t words = word(at) | word(at + 2) << 16;
      if (words < 3) break;
      last = word(at + 4);
      at += 2 * words;
    }
    EXPECT_EQ(at, bits.size());
    EXPECT_EQ(last, 0u);  // META_EOF
    out.push_back(std::move(bits));
  }
  return out;
}

TEST_F(RtfPage, DocumentBytesAndPictures) {
  report_->put_Format(CComBSTR(
      u"<B>id=title, bottom=100 <T>left=100, right=1800, bottom=80, id='Sales'</T></B>"
      "<B>id=default, right=1900, bottom=60 <C>left=100, right=900, bottom=60, id=item</C></B>"));
  const std::string rtf = Buffer();
  const std::string header =
      "{\\rtf1\\ansi\\ansicpg949\\deff0\\deflang1033\\deflangfe1042\\deftab851{\\fonttbl "
      "{\\f0\\fnil\\fcharset129 \\'b1\\'bc\\'b8\\'b2;}}\r\n\\uc1\\pard\\lang1042\\ulnone\\f0\\fs20";
  ASSERT_EQ(header.size(), 150u);
  ASSERT_GT(rtf.size(), 150u);
  EXPECT_EQ(rtf.substr(0, 150), header);
  const std::string opening = "{\\pict\\wmetafile8\\picw1\\pich1\\picwgoal11398\\pichgoal16154\r\n";
  EXPECT_EQ(rtf.substr(150, opening.size()), opening);
  EXPECT_EQ(rtf.substr(rtf.size() - 18), "\r\n}\\par\r\n\\par\r\n\r\n}");
  EXPECT_EQ(rtf.find('\0'), std::string::npos);
  const auto pictures = Pictures(rtf);
  ASSERT_EQ(pictures.size(), 1u);
  // The page's texts are in its metafile.
  const std::string bits(pictures[0].begin(), pictures[0].end());
  for (const char* text : {"Sales", "pen", "ink", "pad"})
    EXPECT_NE(bits.find(text), std::string::npos) << text;

  // Landscape swaps the goals; a second buffer is a buffer of its own.
  LONG size1 = 0, size2 = 0;
  LPSTR first = nullptr, second = nullptr;
  report_->put_Landscape(VARIANT_TRUE);
  ASSERT_EQ(report_->GetBuffer(&size1, &first), S_OK);
  ASSERT_EQ(report_->GetBuffer(&size2, &second), S_OK);
  ASSERT_TRUE(first && second && first != second);
  const std::string kept(second, static_cast<size_t>(size2));
  CoTaskMemFree(first);
  EXPECT_EQ(std::string(second, static_cast<size_t>(size2)), kept);
  EXPECT_NE(kept.find("\\picwgoal16154\\pichgoal11398\r\n"), std::string::npos);
  CoTaskMemFree(second);
  EXPECT_FALSE(report_->Renderer());
}

TEST_F(RtfPage, OnePictureAPageAndNoItems) {
  report_->put_Format(CComBSTR(u"<B>id=default, right=1900, bottom=60 <C>id=item</C></B>"));
  report_->put_RecCount(1);
  EXPECT_EQ(Pictures(Buffer()).size(), 3u);
  report_->put_Format(CComBSTR(u""));
  LONG size = 77;
  LPSTR text = reinterpret_cast<LPSTR>(&size);
  EXPECT_EQ(report_->GetBuffer(&size, &text), S_OK);
  EXPECT_EQ(size, 77);
  EXPECT_EQ(text, reinterpret_cast<LPSTR>(&size));
  LONG code = 0;
  report_->get_ErrorCode(&code);
  EXPECT_EQ(code, 50064);
}

// A document past 2 MiB (a page of 200 texts for each of 60 rows): the text is the header,
// each page's picture framed in order, and the end, with nothing lost or moved where the
// document crosses from one block of memory to another.
TEST_F(RtfPage, LargeDocument) {
  auto* control = static_cast<CLuDataSetU*>(
      plat::ComQuery<IDataSetU>(page_.GetElementById(u"detail")->Object()).get());
  for (int i = 0; i < 57; ++i)
    ASSERT_GE(control->Table().AppendRow(u"C,pin,4,1.25", CDataTable::kRowNormal, 0), 0);
  std::u16string format = u"<B>id=default, right=1900, bottom=1800";
  for (int i = 0; i < 200; ++i) {
    const int left = (i % 4) * 475, top = (i / 4) * 36;
    format += plat::utf8::ToUtf16(
        "<T>left=" + std::to_string(left) + ", top=" + std::to_string(top) +
        ", right=" + std::to_string(left + 470) + ", bottom=" + std::to_string(top + 34) +
        ", id='Text " + std::to_string(i) + " of the page'</T>");
  }
  format += u"</B>";
  ASSERT_EQ(report_->put_Format(CComBSTR(format.c_str())), S_OK);
  report_->put_RecCount(1);
  const std::string rtf = Buffer();
  ASSERT_GT(rtf.size(), size_t{2} << 20);
  // The pictures' hexadecimal texts, split at their framing (too long for Pictures' pattern).
  const std::string opening = "{\\pict\\wmetafile8\\picw1\\pich1\\picwgoal11398\\pichgoal16154\r\n";
  const std::string closing = "\r\n}\\par\r\n";
  std::vector<std::string> hexes;
  for (size_t at = rtf.find(opening); at != std::string::npos; at = rtf.find(opening, at)) {
    at += opening.size();
    const size_t end = rtf.find(closing, at);
    ASSERT_NE(end, std::string::npos);
    hexes.push_back(rtf.substr(at, end - at));
  }
  ASSERT_EQ(hexes.size(), 60u);
  std::string expected = rtf.substr(0, 150);
  for (const std::string& hex : hexes) {
    // Each picture is the hexadecimal text of whole bytes, in lines of 39.
    std::string digits = hex;
    std::erase(digits, '\r');
    std::erase(digits, '\n');
    ASSERT_EQ(digits.find_first_not_of("0123456789abcdef"), std::string::npos);
    std::vector<uint8_t> bits;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
      bits.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    EXPECT_GT(bits.size(), 200u * 20);  // the page's 200 texts are in it
    EXPECT_TRUE(CMetafileBits::Hex(bits.data(), bits.size()) == hex);
    EXPECT_TRUE(hex == hexes[0]);
    expected += opening + hex + closing;
  }
  expected += "\\par\r\n\r\n}";
  EXPECT_EQ(rtf.size(), expected.size());
  EXPECT_TRUE(rtf == expected);
}

}  // namespace
