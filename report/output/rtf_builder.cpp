// The RTF document of a report, byte for byte (CR LF is the byte pair 13, 10):
//   header (150 bytes): {\rtf1\ansi\ansicpg949\deff0\deflang1033\deflangfe1042\deftab851
//     {\fonttbl {\f0\fnil\fcharset129 \'b1\'bc\'b8\'b2;}} CR LF \uc1\pard\lang1042\ulnone\f0\fs20
//   a page: {\pict\wmetafile8\picw1\pich1\picwgoal<w>\pichgoal<h> CR LF <hex> CR LF } \par CR LF
//   end: \par CR LF CR LF }
#include "report/output/rtf_builder.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/large_task_block.h"
#include "platform/gdi/dc.h"
#include "report/engine/quarn_rep.h"
#include "support/large_block.h"
#include "support/large_buffer.h"

const std::string_view kRtfHeader =
    "{\\rtf1\\ansi\\ansicpg949\\deff0\\deflang1033\\deflangfe1042\\deftab851{\\fonttbl "
    "{\\f0\\fnil\\fcharset129 \\'b1\\'bc\\'b8\\'b2;}}\r\n"
    "\\uc1\\pard\\lang1042\\ulnone\\f0\\fs20";

namespace {

// A4 in 0.1 mm, portrait.
constexpr LONG kA4Width = 2100;
constexpr LONG kA4Height = 2970;
constexpr size_t kHexBytesPerLine = 39;

}  // namespace

namespace {

// The two lower-case digits of every byte value, side by side.
struct HexPairs {
  char digits[256][2];
  constexpr HexPairs() : digits() {
    constexpr char kDigits[] = "0123456789abcdef";
    for (int b = 0; b < 256; ++b) {
      digits[b][0] = kDigits[b >> 4];
      digits[b][1] = kDigits[b & 0xF];
    }
  }
};
constexpr HexPairs kHexPairs;

size_t HexLength(size_t n) { return 2 * n + 2 * (n / kHexBytesPerLine); }

// Writes the hexadecimal text of n bytes (HexLength(n) characters) at `out`, a line of 39
// bytes at a time.
void WriteHex(const uint8_t* bits, size_t n, char* out) {
  for (; n >= kHexBytesPerLine; n -= kHexBytesPerLine) {
    for (size_t i = 0; i < kHexBytesPerLine; ++i, out += 2)
      std::memcpy(out, kHexPairs.digits[bits[i]], 2);
    bits += kHexBytesPerLine;
    *out++ = '\r';
    *out++ = '\n';
  }
  for (size_t i = 0; i < n; ++i, out += 2) std::memcpy(out, kHexPairs.digits[bits[i]], 2);
}

// A metafile's bits read into `bits` (kept between pages, so that their room is reused);
// false when they cannot be read.
bool ReadBits(HMETAFILE metafile, std::vector<uint8_t>* bits) {
  if (!metafile) return false;
  const UINT size = GetMetaFileBitsEx(metafile, 0, nullptr);
  if (size == 0) return false;
  bits->resize(size);
  return GetMetaFileBitsEx(metafile, size, bits->data()) == size;
}

}  // namespace

std::string CMetafileBits::Hex(const uint8_t* bits, size_t n) {
  std::string hex(HexLength(n), '\0');
  WriteHex(bits, n, hex.data());
  return hex;
}

bool CMetafileBits::GetHex(HMETAFILE metafile, std::string* hex) {
  std::vector<uint8_t> bits;
  if (!ReadBits(metafile, &bits)) return false;
  *hex = Hex(bits.data(), bits.size());
  return true;
}

void RtfGoals(LONG paper_width, LONG paper_height, bool landscape, LONG* width, LONG* height) {
  const LONG goal_w = landscape ? kRtfGoalHeight : kRtfGoalWidth;
  const LONG goal_h = landscape ? kRtfGoalWidth : kRtfGoalHeight;
  const LONG a4_w = landscape ? kA4Height : kA4Width;
  const LONG a4_h = landscape ? kA4Width : kA4Height;
  *width = MulDiv(goal_w, std::abs(paper_width), a4_w);
  *height = MulDiv(goal_h, std::abs(paper_height), a4_h);
}

CRtfBuilder::~CRtfBuilder() {
  // A text that was never handed out is freed; one handed out is the caller's.
  Free();
}

void CRtfBuilder::Free() {
  if (text_) CoTaskMemFree(text_);
  text_ = nullptr;
  length_ = 0;
}

namespace {

bool Append(support::LargeBytes& text, std::string_view bytes) {
  return text.Append(bytes.data(), bytes.size());
}

// The text as a task-allocator block of its own. A large text gives its pages to a block
// on 2 MiB pages rather than being copied into new ones; null when memory runs out.
char* HandOut(support::LargeBytes& text) {
  const size_t length = text.size();
  if (length >= support::kLargeBufferMinBytes) {
    void* out = plat::TaskMemAllocLarge(length);
    if (!out) return nullptr;
    if (reinterpret_cast<uintptr_t>(out) % support::kHugePageBytes == 0 &&
        text.MovePagesTo(out, support::LargeBlockLength(length)))
      return static_cast<char*>(out);
    std::memcpy(out, text.data(), length);
    return static_cast<char*>(out);
  }
  void* out = CoTaskMemAlloc(length);
  if (out && length) std::memcpy(out, text.data(), length);
  return static_cast<char*>(out);
}

}  // namespace

int CRtfBuilder::Build() {
  // The previous text belongs to whoever took it.
  text_ = nullptr;
  length_ = 0;
  if (!renderer_) return 0;
  renderer_->BeginPrintPages();
  const CRepInfo& settings = renderer_->Settings();
  const bool landscape = settings.GetOrientation() == 2;
  LONG paper_width = 0, paper_height = 0;
  settings.GetPaperSize(&paper_width, &paper_height);
  paper_width = std::abs(paper_width);
  paper_height = std::abs(paper_height);
  LONG goal_width = 0, goal_height = 0;
  RtfGoals(paper_width, paper_height, landscape, &goal_width, &goal_height);
  const std::string opening = "{\\pict\\wmetafile8\\picw1\\pich1\\picwgoal" +
                              std::to_string(goal_width) + "\\pichgoal" +
                              std::to_string(goal_height) + "\r\n";
  constexpr std::string_view kClosing = "\r\n}\\par\r\n";
  // The whole document is written once, in order, into one growing run: each page's
  // hexadecimal text straight from its bits.
  support::LargeBytes text;
  if (!Append(text, kRtfHeader)) return 0;
  std::vector<uint8_t> bits;
  bool done = false;
  while (!done) {
    HDC dc = CreateMetaFileW(nullptr);
    if (!dc) return 0;
    SetBkMode(dc, TRANSPARENT);
    SetMapMode(dc, MM_ISOTROPIC);
    // The page in 0.1 mm with y upwards, its top left corner at the origin: players fit the
    // window to the picture's frame.
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, paper_width, -paper_height, nullptr);
    SetViewportExtEx(dc, paper_width, paper_height, nullptr);
    renderer_->DrawNextPrintPage(dc, &done);  // a page that fails is written as it stands
    HMETAFILE metafile = CloseMetaFile(dc);
    const bool read = ReadBits(metafile, &bits);
    if (metafile) DeleteMetaFile(metafile);
    if (!read || !Append(text, opening)) return 0;
    uint8_t* hex = text.Extend(HexLength(bits.size()));
    if (!hex) return 0;
    WriteHex(bits.data(), bits.size(), reinterpret_cast<char*>(hex));
    if (!Append(text, kClosing)) return 0;
  }
  if (!Append(text, "\\par\r\n\r\n}")) return 0;
  length_ = text.size();
  text_ = HandOut(text);
  if (!text_) {
    length_ = 0;
    return 0;
  }
  return 1;
}

LPSTR CRtfBuilder::GetText(LONG* length) {
  if (length) *length = static_cast<LONG>(length_);
  char* text = text_;
  // The buffer is the caller's now.
  text_ = nullptr;
  length_ = 0;
  return text;
}
