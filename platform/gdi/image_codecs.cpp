// GIF (giflib), JPEG (libjpeg) and PNG (libpng) decoding from memory, with the size caps of
// image_decode.h applied before any pixel memory is taken. Only the first frame of a GIF is
// read, as a still picture shows it.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/gdi/image_decode.h"

// clang-format off
// The libraries' headers come last: they define macros the project's headers do not expect.
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
// clang-format on

namespace plat::gdi::detail {
namespace {

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// --- GIF -----------------------------------------------------------------------------------

struct GifSource {
  std::span<const uint8_t> bytes;
  size_t at = 0;
};

int ReadGif(GifFileType* gif, GifByteType* out, int size) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  size_t n = std::min<size_t>(static_cast<size_t>(size), source->bytes.size() - source->at);
  std::memcpy(out, source->bytes.data() + source->at, n);
  source->at += n;
  return static_cast<int>(n);
}

struct GifCloser {
  GifFileType* gif;
  ~GifCloser() {
    int error = 0;
    if (gif) DGifCloseFile(gif, &error);
  }
};

}  // namespace

bool DecodeGif(std::span<const uint8_t> bytes, DecodedImage* out, std::string* error) {
  GifSource source{bytes};
  int code = 0;
  GifFileType* gif = DGifOpen(&source, ReadGif, &code);
  GifCloser closer{gif};
  if (!gif) return Fail(error, std::string("the GIF cannot be read: ") + GifErrorString(code));
  if (!SizeAllowed(gif->SWidth, gif->SHeight)) return Fail(error, "the GIF's size is out of range");
  int transparent = -1;
  GifRecordType record;
  do {
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) return Fail(error, "the GIF is cut short");
    if (record == EXTENSION_RECORD_TYPE) {
      int kind = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &kind, &block) == GIF_ERROR)
        return Fail(error, "bad GIF extension");
      if (kind == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4 && (block[1] & 1))
        transparent = block[4];
      while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return Fail(error, "bad GIF extension");
      }
    } else if (record == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) == GIF_ERROR) return Fail(error, "bad GIF image descriptor");
      const GifImageDesc& d = gif->Image;
      if (d.Width <= 0 || d.Height <= 0 || d.Left < 0 || d.Top < 0 ||
          int64_t{d.Left} + d.Width > gif->SWidth || int64_t{d.Top} + d.Height > gif->SHeight)
        return Fail(error, "the GIF's frame lies outside its screen");
      const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
      if (!map) return Fail(error, "the GIF has no colour table");
      out->width = gif->SWidth;
      out->height = gif->SHeight;
      out->argb.assign(static_cast<size_t>(out->width) * out->height, 0);
      std::vector<GifPixelType> line(static_cast<size_t>(d.Width));
      auto put_row = [&](int y) {
        uint32_t* row = out->argb.data() + static_cast<size_t>(d.Top + y) * out->width + d.Left;
        for (int x = 0; x < d.Width; ++x) {
          int index = line[x];
          if (index == transparent || index >= map->ColorCount) continue;
          const GifColorType& c = map->Colors[index];
          row[x] = 0xFF000000u | (uint32_t{c.Red} << 16) | (uint32_t{c.Green} << 8) | c.Blue;
        }
      };
      if (d.Interlace) {
        static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
          for (int y = kStart[pass]; y < d.Height; y += kStep[pass]) {
            if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR)
              return Fail(error, "the GIF's pixels are cut short");
            put_row(y);
          }
      } else {
        for (int y = 0; y < d.Height; ++y) {
          if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR)
            return Fail(error, "the GIF's pixels are cut short");
          put_row(y);
        }
      }
      for (uint32_t p : out->argb) out->has_alpha |= (p >> 24) != 0xFF;
      return true;
    }
  } while (record != TERMINATE_RECORD_TYPE);
  return Fail(error, "the GIF has no image");
}

// --- JPEG ----------------------------------------------------------------------------------

namespace {

// Progressive files with endless scans would take unbounded time.
constexpr int kMaxJpegScans = 1000;

struct JpegError {
  jpeg_error_mgr base;
  jmp_buf jump;
  char text[JMSG_LENGTH_MAX];
};

void JpegExit(j_common_ptr info) {
  auto* e = reinterpret_cast<JpegError*>(info->err);
  e->base.format_message(info, e->text);
  std::longjmp(e->jump, 1);
}

void JpegQuiet(j_common_ptr, int) {}

void JpegProgress(j_common_ptr info) {
  auto* d = reinterpret_cast<j_decompress_ptr>(info);
  if (d->input_scan_number > kMaxJpegScans) {
    auto* e = reinterpret_cast<JpegError*>(info->err);
    std::snprintf(e->text, sizeof e->text, "too many scans");
    std::longjmp(e->jump, 1);
  }
}

// The decoding itself; the caller owns the pixels so that nothing with a destructor lives
// in the frame that longjmp leaves.
bool JpegRun(jpeg_decompress_struct* d, JpegError* e, std::span<const uint8_t> bytes,
             DecodedImage* out, std::vector<uint8_t>* row, std::string* message) {
  if (setjmp(e->jump)) {
    *message = e->text;
    return false;
  }
  jpeg_create_decompress(d);
  jpeg_progress_mgr progress{};
  progress.progress_monitor = JpegProgress;
  d->progress = &progress;
  jpeg_mem_src(d, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(d, TRUE);
  if (!SizeAllowed(d->image_width, d->image_height)) {
    std::snprintf(e->text, sizeof e->text, "the JPEG's size is out of range");
    *message = e->text;
    return false;
  }
  bool cmyk = d->jpeg_color_space == JCS_CMYK || d->jpeg_color_space == JCS_YCCK;
  d->out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(d);
  int channels = d->output_components;
  out->width = static_cast<int>(d->output_width);
  out->height = static_cast<int>(d->output_height);
  out->argb.resize(static_cast<size_t>(out->width) * out->height);
  row->resize(static_cast<size_t>(out->width) * channels);
  while (d->output_scanline < d->output_height) {
    JSAMPROW rows[1] = {row->data()};
    int y = static_cast<int>(d->output_scanline);
    jpeg_read_scanlines(d, rows, 1);
    uint32_t* dst = out->argb.data() + static_cast<size_t>(y) * out->width;
    const uint8_t* s = row->data();
    for (int x = 0; x < out->width; ++x, s += channels) {
      uint32_t r, g, b;
      if (cmyk) {  // stored inverted, as the common writers store it
        r = s[0] * s[3] / 255, g = s[1] * s[3] / 255, b = s[2] * s[3] / 255;
      } else {
        r = s[0], g = s[1], b = s[2];
      }
      dst[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  }
  jpeg_finish_decompress(d);
  return true;
}

}  // namespace

bool DecodeJpeg(std::span<const uint8_t> bytes, DecodedImage* out, std::string* error) {
  jpeg_decompress_struct d{};
  JpegError e{};
  d.err = jpeg_std_error(&e.base);
  e.base.error_exit = JpegExit;
  e.base.emit_message = JpegQuiet;
  std::vector<uint8_t> row;
  std::string message;
  bool ok = JpegRun(&d, &e, bytes, out, &row, &message);
  jpeg_destroy_decompress(&d);
  if (!ok) return Fail(error, "the JPEG cannot be read: " + message);
  return true;
}

// --- PNG -----------------------------------------------------------------------------------

namespace {

struct PngSource {
  std::span<const uint8_t> bytes;
  size_t at = 0;
};

void ReadPng(png_structp png, png_bytep out, png_size_t size) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (size > source->bytes.size() - source->at) png_error(png, "the PNG is cut short");
  std::memcpy(out, source->bytes.data() + source->at, size);
  source->at += size;
}

void PngWarning(png_structp, png_const_charp) {}

// Keeps libpng's message for the error text instead of printing it.
void PngError(png_structp png, png_const_charp message) {
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  if (text) *text = message;
  png_longjmp(png, 1);
}

bool PngRun(png_structp png, png_infop info, DecodedImage* out, std::vector<uint8_t>* pixels,
            std::vector<png_bytep>* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  png_set_chunk_malloc_max(png, 8 << 20);
  png_read_info(png, info);
  png_uint_32 width = png_get_image_width(png, info);
  png_uint_32 height = png_get_image_height(png, info);
  if (!SizeAllowed(width, height)) png_error(png, "the PNG's size is out of range");
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t{width} * 4) png_error(png, "unexpected PNG layout");
  pixels->resize(size_t{width} * height * 4);
  rows->resize(height);
  for (png_uint_32 y = 0; y < height; ++y) (*rows)[y] = pixels->data() + size_t{y} * width * 4;
  png_read_image(png, rows->data());
  png_read_end(png, nullptr);
  out->width = static_cast<int>(width);
  out->height = static_cast<int>(height);
  return true;
}

}  // namespace

bool DecodePng(std::span<const uint8_t> bytes, DecodedImage* out, std::string* error) {
  std::string message;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, PngError, PngWarning);
  if (!png) return Fail(error, "out of memory");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return Fail(error, "out of memory");
  }
  PngSource source{bytes};
  png_set_read_fn(png, &source, ReadPng);
  std::vector<uint8_t> pixels;
  std::vector<png_bytep> rows;
  bool ok = PngRun(png, info, out, &pixels, &rows);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) return Fail(error, "the PNG cannot be read: " + message);
  out->argb.resize(static_cast<size_t>(out->width) * out->height);
  for (size_t i = 0; i < out->argb.size(); ++i) {
    const uint8_t* p = pixels.data() + 4 * i;
    out->argb[i] = (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    out->has_alpha |= p[3] != 0xFF;
  }
  return true;
}

}  // namespace plat::gdi::detail
