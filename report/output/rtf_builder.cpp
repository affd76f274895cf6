// The RTF document of a report, byte for byte (CR LF is the byte pair 13, 10):
//   header (150 bytes): {\rtf1\ansi\ansicpg949\deff0\deflang1033\deflangfe1042\deftab851
//     {\fonttbl {\f0\fnil\fcharset129 \'b1\'bc\'b8\'b2;}} CR LF \uc1\pard\lang1042\ulnone\f0\fs20
//   a page: {\pict\wmetafile8\picw1\pich1\picwgoal<w>\pichgoal<h> CR LF <hex> CR LF } \par CR LF
//   end: \par CR LF CR LF }
#include "report/output/rtf_builder.h"

#include <cstring>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/gdi/dc.h"
#include "report/engine/quarn_rep.h"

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

std::string CMetafileBits::Hex(const uint8_t* bits, size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * n + 2 * (n / kHexBytesPerLine));
  for (size_t i = 0; i < n; ++i) {
    hex += kDigits[bits[i] >> 4];
    hex += kDigits[bits[i] & 0xF];
    if ((i + 1) % kHexBytesPerLine == 0) hex += "\r\n";
  }
  return hex;
}

bool CMetafileBits::GetHex(HMETAFILE metafile, std::string* hex) {
  if (!metafile) return false;
  const UINT size = GetMetaFileBitsEx(metafile, 0, nullptr);
  if (size == 0) return false;
  std::vector<uint8_t> bits(size);
  if (GetMetaFileBitsEx(metafile, size, bits.data()) != size) return false;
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
  length_ = capacity_ = 0;
}

bool CRtfBuilder::Append(std::string_view bytes) {
  if (length_ + bytes.size() > capacity_) {
    // Grown with room to spare, so that many pages cost linear time.
    const size_t capacity = std::max(length_ + bytes.size(), capacity_ + capacity_ / 2 + 4096);
    void* grown = CoTaskMemRealloc(text_, capacity);
    if (!grown) return false;
    text_ = static_cast<char*>(grown);
    capacity_ = capacity;
  }
  std::memcpy(text_ + length_, bytes.data(), bytes.size());
  length_ += bytes.size();
  return true;
}

int CRtfBuilder::Build() {
  // The previous text belongs to whoever took it.
  text_ = nullptr;
  length_ = capacity_ = 0;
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
  if (!Append(kRtfHeader)) {
    Free();
    return 0;
  }
  bool done = false;
  while (!done) {
    HDC dc = CreateMetaFileW(nullptr);
    if (!dc) {
      Free();
      return 0;
    }
    SetBkMode(dc, TRANSPARENT);
    SetMapMode(dc, MM_ISOTROPIC);
    // The page in 0.1 mm with y upwards, its top left corner at the origin: players fit the
    // window to the picture's frame.
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, paper_width, -paper_height, nullptr);
    SetViewportExtEx(dc, paper_width, paper_height, nullptr);
    renderer_->DrawNextPrintPage(dc, &done);  // a page that fails is written as it stands
    HMETAFILE metafile = CloseMetaFile(dc);
    std::string hex;
    const bool read = CMetafileBits::GetHex(metafile, &hex);
    if (metafile) DeleteMetaFile(metafile);
    if (!read || !Append(opening) || !Append(hex) || !Append("\r\n}\\par\r\n")) {
      Free();
      return 0;
    }
  }
  if (!Append("\\par\r\n\r\n}")) {
    Free();
    return 0;
  }
  return 1;
}

LPSTR CRtfBuilder::GetText(LONG* length) {
  if (length) *length = static_cast<LONG>(length_);
  char* text = text_;
  // The buffer is the caller's now.
  text_ = nullptr;
  length_ = capacity_ = 0;
  return text;
}
