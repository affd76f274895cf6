// The workbook record writer.
#include "platform/office/xls_writer.h"

#include <algorithm>
#include <cstring>

#include "support/endian.h"

namespace xls {
namespace {
using Bytes = std::vector<uint8_t>;
using support::AppendLE16;
using support::AppendLE32;

bool Narrow(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c <= 0xFF; });
}

void AppendChars(Bytes& out, std::u16string_view text, bool narrow) {
  for (char16_t c : text) {
    if (narrow) {
      out.push_back(static_cast<uint8_t>(c));
    } else {
      AppendLE16(out, c);
    }
  }
}
}  // namespace

void AppendRecord(Bytes& out, uint16_t id, std::span<const uint8_t> data) {
  AppendLE16(out, id);
  AppendLE16(out, static_cast<uint16_t>(std::min(data.size(), kMaxRecordData)));
  out.insert(out.end(), data.begin(), data.begin() + std::min(data.size(), kMaxRecordData));
}

void AppendShortString(Bytes& out, std::u16string_view text) {
  text = text.substr(0, 0xFF);
  const bool narrow = Narrow(text);
  out.push_back(static_cast<uint8_t>(text.size()));
  out.push_back(narrow ? 0 : 1);
  AppendChars(out, text, narrow);
}

void AppendLongString(Bytes& out, std::u16string_view text) {
  text = text.substr(0, 0xFFFF);
  const bool narrow = Narrow(text);
  AppendLE16(out, static_cast<uint16_t>(text.size()));
  out.push_back(narrow ? 0 : 1);
  AppendChars(out, text, narrow);
}

void WriteBof(Bytes& out, uint16_t type) {
  Bytes d;
  AppendLE16(d, 0x0600);
  AppendLE16(d, type);
  AppendLE16(d, 6560);
  AppendLE16(d, 1997);
  AppendLE32(d, 0xC1);
  AppendLE32(d, 6);
  AppendRecord(out, kBof, d);
}

void WriteEof(Bytes& out) { AppendRecord(out, kEof, {}); }

void WriteCodePage(Bytes& out) {
  Bytes d;
  AppendLE16(d, 1200);
  AppendRecord(out, kCodePage, d);
}

void WriteWindow1(Bytes& out) {
  Bytes d;
  for (uint16_t v : {120, 120, 15135, 9300, 0x38, 0, 0, 1, 600}) AppendLE16(d, v);
  AppendRecord(out, kWindow1, d);
}

void WriteFont(Bytes& out, const FontFields& f) {
  Bytes d;
  AppendLE16(d, f.height);
  AppendLE16(d, static_cast<uint16_t>((f.bold ? 0x0001 : 0) | (f.italic ? 0x0002 : 0)));
  AppendLE16(d, f.colour);
  AppendLE16(d, f.bold ? 700 : 400);
  AppendLE16(d, 0);
  d.push_back(f.underline);
  d.push_back(0);  // family
  d.push_back(1);  // charset: default
  d.push_back(0);
  AppendShortString(d, f.name);
  AppendRecord(out, kFont, d);
}

void WriteFormat(Bytes& out, uint16_t index, std::u16string_view text) {
  Bytes d;
  AppendLE16(d, index);
  AppendLongString(d, text.substr(0, 255));
  AppendRecord(out, kFormat, d);
}

void WriteXf(Bytes& out, const XfFields& xf) {
  Bytes d;
  AppendLE16(d, xf.font);
  AppendLE16(d, xf.format);
  AppendLE16(d, xf.style ? 0xFFF5 : 0x0001);  // style: locked, style, parent 0xFFF; cell: parent 0
  d.push_back(static_cast<uint8_t>((xf.align_h & 7) | (xf.wrap ? 8 : 0) | (xf.align_v & 7) << 4));
  d.push_back(0);
  d.push_back(0);
  d.push_back(xf.style ? 0 : 0xFC);  // a cell XF sets every attribute itself
  const uint32_t b = xf.border & 0xF;
  const uint32_t bc = xf.border_colour & 0x7F;
  AppendLE32(d, b | b << 4 | b << 8 | b << 12 | bc << 16 | bc << 23);
  AppendLE32(d, bc | bc << 7 | uint32_t(xf.fill & 0x3F) << 26);
  AppendLE16(d, static_cast<uint16_t>((xf.fill_colour & 0x7F) | (xf.fill_background & 0x7F) << 7));
  AppendRecord(out, kXf, d);
}

void WriteNormalStyle(Bytes& out) {
  Bytes d;
  AppendLE16(d, 0x8000);
  d.push_back(0);
  d.push_back(0xFF);
  AppendRecord(out, kStyle, d);
}

void WritePalette(Bytes& out, std::span<const uint32_t, kPaletteColours> rgb) {
  Bytes d;
  AppendLE16(d, static_cast<uint16_t>(kPaletteColours));
  for (uint32_t c : rgb) {
    d.push_back(static_cast<uint8_t>(c >> 16));
    d.push_back(static_cast<uint8_t>(c >> 8));
    d.push_back(static_cast<uint8_t>(c));
    d.push_back(0);
  }
  AppendRecord(out, kPalette, d);
}

size_t WriteBoundSheet(Bytes& out, std::u16string_view name) {
  Bytes d;
  AppendLE32(d, 0);
  d.push_back(0);
  d.push_back(0);
  AppendShortString(d, name);
  const size_t at = out.size() + 4;
  AppendRecord(out, kBoundSheet, d);
  return at;
}

void WriteDimensions(Bytes& out, uint32_t first_row, uint32_t end_row, uint16_t first_column,
                     uint16_t end_column) {
  Bytes d;
  AppendLE32(d, first_row);
  AppendLE32(d, end_row);
  AppendLE16(d, first_column);
  AppendLE16(d, end_column);
  AppendLE16(d, 0);
  AppendRecord(out, kDimensions, d);
}

void WriteColInfo(Bytes& out, uint16_t first, uint16_t last, uint16_t width, uint16_t xf,
                  bool hidden) {
  Bytes d;
  for (uint16_t v : {first, last, width, xf, uint16_t(hidden ? 1 : 0), uint16_t(0)})
    AppendLE16(d, v);
  AppendRecord(out, kColInfo, d);
}

void WriteRow(Bytes& out, uint16_t row, uint16_t first_column, uint16_t end_column, uint16_t height,
              bool custom_height, bool hidden, int xf) {
  Bytes d;
  for (uint16_t v : {row, first_column, end_column, height, uint16_t(0), uint16_t(0)})
    AppendLE16(d, v);
  uint32_t options = 0x100;
  if (hidden) options |= 0x20;
  if (custom_height) options |= 0x40;
  if (xf >= 0) options |= 0x80;
  options |= uint32_t(xf >= 0 ? xf & 0xFFF : 15) << 16;
  AppendLE32(d, options);
  AppendRecord(out, kRow, d);
}

void WriteLabelSst(Bytes& out, uint16_t row, uint16_t column, uint16_t xf, uint32_t sst_index) {
  uint8_t d[10];
  support::StoreLE16(d, row);
  support::StoreLE16(d + 2, column);
  support::StoreLE16(d + 4, xf);
  support::StoreLE32(d + 6, sst_index);
  AppendRecord(out, kLabelSst, d);
}

void WriteNumber(Bytes& out, uint16_t row, uint16_t column, uint16_t xf, double value) {
  uint8_t d[14];
  support::StoreLE16(d, row);
  support::StoreLE16(d + 2, column);
  support::StoreLE16(d + 4, xf);
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  support::StoreLE64(d + 6, bits);
  AppendRecord(out, kNumber, d);
}

void WriteBlank(Bytes& out, uint16_t row, uint16_t column, uint16_t xf) {
  uint8_t d[6];
  support::StoreLE16(d, row);
  support::StoreLE16(d + 2, column);
  support::StoreLE16(d + 4, xf);
  AppendRecord(out, kBlank, d);
}

void WriteMergedCells(Bytes& out, std::span<const MergeRange> ranges) {
  for (size_t at = 0; at < ranges.size(); at += kMergesPerRecord) {
    const size_t n = std::min(kMergesPerRecord, ranges.size() - at);
    Bytes d;
    AppendLE16(d, static_cast<uint16_t>(n));
    for (size_t i = at; i < at + n; ++i) {
      AppendLE16(d, ranges[i].first_row);
      AppendLE16(d, ranges[i].last_row);
      AppendLE16(d, ranges[i].first_column);
      AppendLE16(d, ranges[i].last_column);
    }
    AppendRecord(out, kMergedCells, d);
  }
}

void WriteWindow2(Bytes& out, bool selected) {
  Bytes d;
  for (uint16_t v : {uint16_t(selected ? 0x06B6 : 0x00B6), uint16_t(0), uint16_t(0), uint16_t(64),
                     uint16_t(0), uint16_t(0), uint16_t(0)})
    AppendLE16(d, v);
  AppendLE32(d, 0);
  AppendRecord(out, kWindow2, d);
}
}  // namespace xls

uint32_t CXlsSstWriter::Add(std::u16string_view text) {
  ++total_;
  std::u16string key(text.substr(0, 0xFFFF));
  auto [it, added] = index_.try_emplace(std::move(key), static_cast<uint32_t>(strings_.size()));
  if (added) strings_.push_back(it->first);
  return it->second;
}

void CXlsSstWriter::Write(std::vector<uint8_t>& out) const { WriteStrings(out, true); }

void CXlsSstWriter::WriteContinuation(std::vector<uint8_t>& out) const {
  if (!strings_.empty()) WriteStrings(out, false);
}

void CXlsSstWriter::WriteStrings(std::vector<uint8_t>& out, bool with_header) const {
  using xls::kMaxRecordData;
  const size_t per_bucket = std::max<size_t>(8, (strings_.size() + 127) / 128);
  struct Bucket {
    uint32_t position;
    uint16_t offset;
  };
  std::vector<Bucket> buckets;

  // The record being filled: its header lies at `record`, its data size is patched on close.
  size_t record = out.size();
  auto open = [&](uint16_t id) {
    record = out.size();
    support::AppendLE16(out, id);
    support::AppendLE16(out, 0);
  };
  auto close = [&] {
    support::StoreLE16(out.data() + record + 2, static_cast<uint16_t>(out.size() - record - 4));
  };
  auto room = [&] { return kMaxRecordData - (out.size() - record - 4); };

  if (with_header) {
    open(xls::kSst);
    support::AppendLE32(out, total_);
    support::AppendLE32(out, static_cast<uint32_t>(strings_.size()));
  } else {
    open(xls::kContinue);
  }
  for (size_t i = 0; i < strings_.size(); ++i) {
    const std::u16string& s = strings_[i];
    const bool narrow = xls::Narrow(s);
    const size_t unit = narrow ? 1 : 2;
    // The count, the option byte and one character stay together.
    if (room() < 3 + unit) {
      close();
      open(xls::kContinue);
    }
    if (i % per_bucket == 0)
      buckets.push_back(
          {static_cast<uint32_t>(out.size()), static_cast<uint16_t>(out.size() - record)});
    support::AppendLE16(out, static_cast<uint16_t>(s.size()));
    out.push_back(narrow ? 0 : 1);
    size_t at = 0;
    for (;;) {
      const size_t fit = std::min(s.size() - at, room() / unit);
      xls::AppendChars(out, std::u16string_view(s).substr(at, fit), narrow);
      at += fit;
      if (at == s.size()) break;
      close();
      open(xls::kContinue);
      out.push_back(narrow ? 0 : 1);
    }
  }
  close();
  if (!with_header) return;

  std::vector<uint8_t> d;
  support::AppendLE16(d, static_cast<uint16_t>(per_bucket));
  for (const Bucket& b : buckets) {
    support::AppendLE32(d, b.position);
    support::AppendLE16(d, b.offset);
    support::AppendLE16(d, 0);
  }
  xls::AppendRecord(out, xls::kExtSst, d);
}
