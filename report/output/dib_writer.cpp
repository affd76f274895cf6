// Page image files. The BMP file as written (little-endian):
//   offset  size  field
//   0       2     bfType "BM"
//   2       4     bfSize: 14 + the packed DIB
//   6       2     bfReserved1 0
//   8       2     bfReserved2 0
//   10      4     bfOffBits: 14 + 40 + 4 x colour-table entries (62 at 1 bit, 1078 at 8,
//                 54 at 16 and 24)
//   14      40    BITMAPINFOHEADER: biSize 40, biWidth, biHeight (positive: bottom-up),
//                 biPlanes 1, biBitCount, biCompression 0, biSizeImage stride x height,
//                 the rest 0
//   54      4n    colour table: blue, green, red, 0 (2 entries at 1 bit, 256 at 8)
//   bfOffBits     rows, bottom row first, each padded to 4 bytes; 16 bits are 5-5-5
#include "report/output/dib_writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/sys/output_file.h"
#include "support/endian.h"

// libjpeg's header wants stdio's declarations before it.
#include <jpeglib.h>

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;

size_t Stride(int width, int bits) {
  return ((static_cast<size_t>(width) * static_cast<size_t>(bits) + 31) / 32) * 4;
}

size_t TableEntries(int bits) { return bits <= 8 ? size_t{1} << bits : 0; }

}  // namespace

const std::array<RGBQUAD, 256>& SavePalette() {
  static const std::array<RGBQUAD, 256> palette = [] {
    std::array<RGBQUAD, 256> p{};
    for (int n = 0; n < 252; ++n) {
      const int r = n / 36, g = (n / 3) % 12, b = n % 3;
      p[n].rgbRed = static_cast<BYTE>(255 * r / 6);
      p[n].rgbGreen = static_cast<BYTE>(255 * g / 11);
      p[n].rgbBlue = static_cast<BYTE>(51 * (2 * b + (r + g) % 2));
    }
    const BYTE greys[4] = {204, 153, 102, 51};
    for (int i = 0; i < 4; ++i) p[252 + i] = {greys[i], greys[i], greys[i], 0};
    return p;
  }();
  return palette;
}

namespace {

// The index of the table entry nearest to a colour (squared distance), remembered per
// colour: a page has few colours, and the table is searched once for each.
class NearestEntry {
 public:
  NearestEntry(const RGBQUAD* table, int entries) : table_(table), entries_(entries) {}
  uint8_t operator()(uint32_t rgb) {
    // Runs of one colour are the rule on a page: the last answer comes first.
    if (rgb == last_rgb_ && has_last_) return last_entry_;
    has_last_ = true;
    last_rgb_ = rgb;
    last_entry_ = Find(rgb);
    return last_entry_;
  }

 private:
  uint8_t Find(uint32_t rgb) {
    if (auto it = known_.find(rgb); it != known_.end()) return it->second;
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    int best = 0;
    long best_distance = LONG_MAX;
    for (int i = 0; i < entries_; ++i) {
      const long dr = r - table_[i].rgbRed, dg = g - table_[i].rgbGreen, db = b - table_[i].rgbBlue;
      const long distance = dr * dr + dg * dg + db * db;
      if (distance < best_distance) {
        best_distance = distance;
        best = i;
      }
    }
    known_.emplace(rgb, static_cast<uint8_t>(best));
    return static_cast<uint8_t>(best);
  }

  bool has_last_ = false;
  uint32_t last_rgb_ = 0;
  uint8_t last_entry_ = 0;
  const RGBQUAD* table_;
  int entries_;
  std::unordered_map<uint32_t, uint8_t> known_;
};

}  // namespace

std::vector<uint8_t> CDibWriter::CaptureDib(HBITMAP bitmap, int bits) {
  std::vector<uint8_t> dib;
  if (!CaptureDib(bitmap, bits, &dib)) dib.clear();
  return dib;
}

bool CDibWriter::CaptureDib(HBITMAP bitmap, int bits, std::vector<uint8_t>* dib) {
  if (bits != 1 && bits != 8 && bits != 16 && bits != 24) return false;
  const plat::gdi::PixelView pixels = plat::gdi::ViewPixels(bitmap);
  const int width = pixels.width, height = pixels.height;
  if (!pixels.data || width <= 0 || height <= 0) return false;
  const size_t entries = TableEntries(bits);
  const size_t stride = Stride(width, bits);
  const size_t image = stride * static_cast<size_t>(height);
  // Every byte below is written, padding included: a buffer of a previous capture is taken
  // as it is, without clearing it first.
  dib->resize(kInfoHeaderSize + 4 * entries + image);
  BITMAPINFOHEADER header;
  header.biWidth = width;
  header.biHeight = height;
  header.biBitCount = static_cast<WORD>(bits);
  header.biSizeImage = static_cast<DWORD>(image);
  std::memcpy(dib->data(), &header, kInfoHeaderSize);
  auto* table = reinterpret_cast<RGBQUAD*>(dib->data() + kInfoHeaderSize);
  if (bits == 1) {
    table[0] = {0, 0, 0, 0};
    table[1] = {255, 255, 255, 0};
  } else if (bits == 8) {
    std::memcpy(table, SavePalette().data(), 4 * 256);
  }
  NearestEntry nearest(table, static_cast<int>(entries));
  uint8_t* rows = dib->data() + kInfoHeaderSize + 4 * entries;
  const size_t used = (static_cast<size_t>(width) * static_cast<size_t>(bits) + 7) / 8;
  for (int y = 0; y < height; ++y) {
    // Bottom-up: the picture's top row is the last row of the file.
    uint8_t* row = rows + stride * static_cast<size_t>(height - 1 - y);
    const uint32_t* in = pixels.row(y);
    switch (bits) {
      case 1:
        for (int x = 0; x < width; x += 8) {
          uint8_t byte = 0;
          for (int i = 0; i < 8 && x + i < width; ++i)
            if (nearest(in[x + i] & 0xFFFFFF)) byte |= static_cast<uint8_t>(0x80 >> i);
          row[x / 8] = byte;
        }
        break;
      case 8:
        for (int x = 0; x < width; ++x) row[x] = nearest(in[x] & 0xFFFFFF);
        break;
      case 16:
        for (int x = 0; x < width; ++x) {
          // 5-5-5: the top five bits of red, green and blue.
          const uint32_t p = in[x];
          const uint16_t v = static_cast<uint16_t>(((p >> 19) & 0x1F) << 10 |
                                                   ((p >> 11) & 0x1F) << 5 | ((p >> 3) & 0x1F));
          support::StoreLE16(row + 2 * x, v);
        }
        break;
      default:
        for (int x = 0; x < width; ++x) {
          const uint32_t p = in[x];
          row[3 * x] = static_cast<uint8_t>(p);
          row[3 * x + 1] = static_cast<uint8_t>(p >> 8);
          row[3 * x + 2] = static_cast<uint8_t>(p >> 16);
        }
    }
    std::memset(row + used, 0, stride - used);
  }
  return true;
}

std::vector<uint8_t> CDibWriter::BmpBytes(std::span<const uint8_t> dib) {
  std::vector<uint8_t> out;
  if (dib.size() < kInfoHeaderSize) return out;
  const int bits = support::LoadLE16(dib.data() + 14);
  out.reserve(kFileHeaderSize + dib.size());
  out.push_back('B');
  out.push_back('M');
  support::AppendLE32(out, static_cast<uint32_t>(kFileHeaderSize + dib.size()));
  support::AppendLE16(out, 0);
  support::AppendLE16(out, 0);
  support::AppendLE32(
      out, static_cast<uint32_t>(kFileHeaderSize + kInfoHeaderSize + 4 * TableEntries(bits)));
  out.insert(out.end(), dib.begin(), dib.end());
  return out;
}

namespace {

// Reads a 24-bit DIB's header: its width, height and the start and stride of its rows; false
// with the error text for another bit count or a damaged DIB.
bool Dib24Rows(std::span<const uint8_t> dib, int* width, int* height, const uint8_t** rows,
               size_t* stride, std::string* error) {
  if (dib.size() < kInfoHeaderSize) {
    *error = "Invalid input data";
    return false;
  }
  const int w = static_cast<int32_t>(support::LoadLE32(dib.data() + 4));
  const int h = static_cast<int32_t>(support::LoadLE32(dib.data() + 8));
  const int bits = support::LoadLE16(dib.data() + 14);
  if (bits != 24) {
    *error = "Invalid bitmap bit count";
    return false;
  }
  const size_t s = Stride(w, 24);
  if (w <= 0 || h <= 0 || dib.size() < kInfoHeaderSize + s * static_cast<size_t>(h)) {
    *error = "Invalid input data";
    return false;
  }
  *width = w;
  *height = h;
  *rows = dib.data() + kInfoHeaderSize;
  *stride = s;
  return true;
}

}  // namespace

bool CDibWriter::DibToRgbRows(std::span<const uint8_t> dib, std::vector<uint8_t>* rgb, int* width,
                              int* height, std::string* error) {
  int w = 0, h = 0;
  const uint8_t* rows = nullptr;
  size_t stride = 0;
  if (!Dib24Rows(dib, &w, &h, &rows, &stride, error)) return false;
  rgb->resize(static_cast<size_t>(w) * 3 * static_cast<size_t>(h));
  for (int i = 0; i < h; ++i) {
    // Output row i is DIB row height - 1 - i; blue, green, red become red, green, blue.
    const uint8_t* in = rows + stride * static_cast<size_t>(h - 1 - i);
    uint8_t* out = rgb->data() + static_cast<size_t>(i) * w * 3;
    for (int x = 0; x < w; ++x) {
      out[3 * x] = in[3 * x + 2];
      out[3 * x + 1] = in[3 * x + 1];
      out[3 * x + 2] = in[3 * x];
    }
  }
  *width = w;
  *height = h;
  return true;
}

namespace {

// libjpeg's error exit returns here instead of ending the process.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf back;
  char text[JMSG_LENGTH_MAX];
};

[[noreturn]] void JpegErrorExit(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, error->text);
  std::longjmp(error->back, 1);
}

// Runs the compression of a DIB's rows (bottom-up, blue, green, red: the encoder reads them
// in place, top row first, and converts the colour order itself); a plain function, so that
// longjmp skips no destructor.
bool Compress(const uint8_t* dib_rows, size_t stride, int width, int height, int quality,
              unsigned char** buffer, unsigned long* size, char* message) {
  jpeg_compress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegErrorExit;
  if (setjmp(error.back)) {
    std::memcpy(message, error.text, sizeof error.text);
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, buffer, size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  // All rows at once, as one array of row pointers: the picture's top row is the DIB's last.
  auto rows = static_cast<JSAMPARRAY>(
      (*info.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                               sizeof(JSAMPROW) * static_cast<size_t>(height)));
  for (int i = 0; i < height; ++i)
    rows[i] = const_cast<JSAMPROW>(dib_rows + stride * static_cast<size_t>(height - 1 - i));
  jpeg_write_scanlines(&info, rows, static_cast<JDIMENSION>(height));
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

bool CDibWriter::JpegBytes(std::span<const uint8_t> dib, int quality, std::vector<uint8_t>* out,
                           std::string* error) {
  int width = 0, height = 0;
  const uint8_t* rows = nullptr;
  size_t stride = 0;
  if (!Dib24Rows(dib, &width, &height, &rows, &stride, error)) return false;
  if (height > kJpegMaxRows || width > kJpegMaxRows) {
    *error = "The picture is " + std::to_string(height) + " rows high: JPEG holds at most " +
             std::to_string(kJpegMaxRows);
    return false;
  }
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  char message[JMSG_LENGTH_MAX] = {};
  const bool ok =
      Compress(rows, stride, width, height, std::clamp(quality, 1, 100), &buffer, &size, message);
  if (ok && buffer) out->assign(buffer, buffer + size);
  std::free(buffer);
  if (!ok) *error = message;
  return ok;
}

bool CDibWriter::WriteBitmapFile(std::span<const uint8_t> dib, int type, const std::string& path,
                                 int quality, bool no_overwrite, std::string* error) {
  std::vector<uint8_t> bytes;
  if (type == kJpeg) {
    if (!JpegBytes(dib, quality, &bytes, error)) return false;
  } else {
    if (dib.size() < kInfoHeaderSize) {
      *error = "Invalid input data";
      return false;
    }
    bytes = BmpBytes(dib);
  }
  std::error_code ec;
  const std::filesystem::path target(path);
  if (no_overwrite && std::filesystem::exists(std::filesystem::symlink_status(target, ec))) {
    *error = "Cannot open " + path + ": the file exists";
    return false;
  }
  std::string why;
  if (!plat::WriteOutput(
          path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
          &why)) {
    *error = "Cannot open " + path + ": " + why;
    return false;
  }
  return true;
}
