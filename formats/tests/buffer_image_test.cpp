// The buffer image on its own: building rows, the prefix and body checks of the parsers, the
// refusal of images that do not hold together, constants, encoded values and code pages.
#include "formats/buffer_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "testing/image_bytes.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/variant.h"
#include "support/large_buffer.h"
#include "testing/test_security_provider.h"

namespace {

using imagetest::Body;
using imagetest::Bytes;
using imagetest::Column;
using imagetest::Prefixed;
using imagetest::Row;

// The image of a built buffer, freed by the task allocator.
std::vector<BYTE> Built(CDataBuffer& buffer) {
  BYTE* image = nullptr;
  int32_t size = 0;
  EXPECT_EQ(buffer.Build(&image, &size), size);
  std::vector<BYTE> out(image, image + size);
  CoTaskMemFree(image);
  return out;
}

BufferColumn Col(const char* id, int32_t type, int32_t size, int32_t kind = 0) {
  BufferColumn c;
  std::memcpy(c.id, id, strnlen(id, sizeof c.id));
  c.type = type;
  c.size = size;
  c.kind = kind;
  return c;
}

void SetText(CDataBuffer& b, std::string_view id, std::string_view text) {
  std::string t(text);
  b.SetValue({id, reinterpret_cast<const BYTE*>(t.c_str()), static_cast<int32_t>(t.size() + 1)});
}

template <typename T>
void SetNumber(CDataBuffer& b, std::string_view id, T v) {
  b.SetValue({id, reinterpret_cast<const BYTE*>(&v), sizeof v});
}

template <typename T>
T ValueAs(const CDataBuffer& b, int column) {
  T v;
  std::memcpy(&v, b.Column(column).value.data(), sizeof v);
  return v;
}

std::string TextOf(const CDataBuffer& b, int column) {
  return reinterpret_cast<const char*>(b.Column(column).value.data());
}

std::u16string WideOf(const CDataBuffer& b, int column) {
  return reinterpret_cast<const char16_t*>(b.Column(column).value.data());
}

TEST(BufferImage, EmptyTableAndBuiltRowsMatchHandMadeBytes) {
  CDataBuffer b;
  ASSERT_EQ(b.BeginBuild(), 1);
  const BufferColumn cols[] = {Col("ID", CDataBuffer::kText, 4), Col("N", CDataBuffer::kInt32, 4),
                               Col("D", CDataBuffer::kDecimal, 8),
                               Col("B", CDataBuffer::kInt64, 8)};
  ASSERT_EQ(b.SetColumns(cols, 4), 1);
  const std::vector<Column> records = {
      {"ID", 0, 1, 0, 4, 0}, {"N", 0, 2, 0, 4, 0}, {"D", 0, 4, 0, 8, 0}, {"B", 0, 13, 0, 8, 0}};
  // No rows: the length field reads 80 + 64C.
  std::vector<BYTE> empty = Built(b);
  EXPECT_EQ(std::string(empty.begin() + 2, empty.begin() + 12), "       336");
  EXPECT_EQ(empty, Prefixed(Body("", records, {})).b);

  SetText(b, "ID", "abc");
  SetNumber(b, "N", int32_t{-2});
  SetNumber(b, "d", 1.5e-5);  // ids compare without case
  SetNumber(b, "B", int64_t{0x0102030405060708});
  SetNumber(b, "nope", int32_t{9});  // no such column: nothing happens
  ASSERT_EQ(b.AppendRow(CDataBuffer::kStatusInsert), 1);
  b.ClearValues();
  SetNumber(b, "N", int32_t{7});
  ASSERT_EQ(b.AppendRow(CDataBuffer::kStatusDelete), 1);

  Bytes r1 = Row(2, {Bytes().Text("abc"), Bytes().BE32(0xFFFFFFFE), Bytes().Text("1.5E-05"),
                     Bytes().BE64(0x0102030405060708)});
  // Values not set again keep their length and go out as zeros.
  Bytes r2 = Row(4, {Bytes().Field("", 4), Bytes().BE32(7), Bytes().Text("0"), Bytes().BE64(0)});
  std::vector<BYTE> image = Built(b);
  EXPECT_EQ(imagetest::Hex(image), imagetest::Hex(Prefixed(Body("", records, {r1, r2})).b));

  CDataBuffer r;
  ASSERT_EQ(r.ParsePrefixed(image.data(), static_cast<int32_t>(image.size())), 2);
  ASSERT_EQ(r.ReadRow(1), 2);
  EXPECT_EQ(TextOf(r, 0), "abc");
  EXPECT_EQ(ValueAs<int32_t>(r, 1), -2);
  EXPECT_DOUBLE_EQ(ValueAs<double>(r, 2), 1.5e-5);
  EXPECT_EQ(ValueAs<int64_t>(r, 3), 0x0102030405060708);
  EXPECT_EQ(r.ReadRow(2), 4);
  EXPECT_EQ(ValueAs<int32_t>(r, 1), 7);
  EXPECT_EQ(r.ReadRow(0), CDataBuffer::kReadBadRow);
  EXPECT_EQ(r.ReadRow(3), CDataBuffer::kReadBadRow);
  CDataBuffer none;
  EXPECT_EQ(none.ReadRow(1), CDataBuffer::kReadNoColumns);
}

// The column index reaches the same column as its id; a shorter value set after a longer one
// in the same row, or after a cleared row, leaves no byte of the longer one in the image.
TEST(BufferImage, ValuesSetByIndexGiveTheSameBytes) {
  const BufferColumn cols[] = {Col("ID", CDataBuffer::kText, 8), Col("N", CDataBuffer::kInt32, 4),
                               Col("D", CDataBuffer::kDecimal, 8)};
  CDataBuffer by_id, by_index;
  for (CDataBuffer* b : {&by_id, &by_index}) {
    ASSERT_EQ(b->BeginBuild(), 1);
    ASSERT_EQ(b->SetColumns(cols, 3), 1);
  }
  const int32_t n = 12345;
  const double d = -0.25;
  SetText(by_id, "ID", "longer");
  SetText(by_id, "ID", "ab");
  SetNumber(by_id, "N", n);
  SetNumber(by_id, "D", d);
  by_index.SetValue(0, reinterpret_cast<const BYTE*>("longer"), 7);
  by_index.SetValue(0, reinterpret_cast<const BYTE*>("ab"), 3);
  by_index.SetValue(1, reinterpret_cast<const BYTE*>(&n), sizeof n);
  by_index.SetValue(2, reinterpret_cast<const BYTE*>(&d), sizeof d);
  by_index.SetValue(3, reinterpret_cast<const BYTE*>(&n), sizeof n);   // no such column
  by_index.SetValue(-1, reinterpret_cast<const BYTE*>(&n), sizeof n);  // nor this one
  for (CDataBuffer* b : {&by_id, &by_index}) {
    ASSERT_EQ(b->AppendRow(CDataBuffer::kStatusInsert), 1);
    b->ClearValues();
    ASSERT_EQ(b->AppendRow(CDataBuffer::kStatusUpdate), 1);
  }
  const std::vector<BYTE> image = Built(by_index);
  EXPECT_EQ(image, Built(by_id));
  const std::vector<Column> records = {
      {"ID", 0, 1, 0, 8, 0}, {"N", 0, 2, 0, 4, 0}, {"D", 0, 4, 0, 8, 0}};
  const Bytes r1 = Row(2, {Bytes().Text("ab"), Bytes().BE32(12345), Bytes().Text("-0.25")});
  const Bytes r2 = Row(3, {Bytes().Field("", 3), Bytes().BE32(0), Bytes().Text("0")});
  EXPECT_EQ(imagetest::Hex(image), imagetest::Hex(Prefixed(Body("", records, {r1, r2})).b));
}

// Rows given whole give the bytes of ClearValues, SetValue and AppendRow for the same values:
// every type, truncated and widened values, short numbers, missing data, a constant column
// between row columns, columns a row leaves out (their last length in zeros), a wide data code
// page, and rows of either kind after the other.
TEST(BufferImage, RowsGivenWholeGiveTheBytesOfValueBuffers) {
  struct Value {
    int column;
    std::vector<BYTE> bytes;
    bool null = false;
  };
  auto text = [](int column, std::string t) {
    return Value{column, std::vector<BYTE>(t.c_str(), t.c_str() + t.size() + 1)};
  };
  auto raw = [](int column, std::vector<BYTE> bytes) { return Value{column, std::move(bytes)}; };
  auto number = [](int column, auto v) {
    std::vector<BYTE> bytes(sizeof v);
    std::memcpy(bytes.data(), &v, sizeof v);
    return Value{column, bytes};
  };
  const BYTE constant[] = {'K', 'V', 0};
  BufferColumn cols[] = {Col("T", CDataBuffer::kText, 5),     Col("N", CDataBuffer::kInt32, 4),
                         Col("K", CDataBuffer::kText, 3, CDataBuffer::kKindConstant),
                         Col("D", CDataBuffer::kDecimal, 12), Col("B", CDataBuffer::kInt64, 19),
                         Col("Y", CDataBuffer::kBinary, 2),   Col("C", CDataBuffer::kChar, 2),
                         Col("E", 241, 4),                    Col("U", CDataBuffer::kText10, 6)};
  cols[2].value = constant;
  cols[2].value_length = 3;
  const std::vector<std::vector<Value>> rows = {
      {text(0, "abc"), number(1, int32_t{-7}), number(3, 12.5), number(4, int64_t{1} << 40),
       raw(5, {1, 2, 3, 4, 5}), text(6, "x"), raw(7, {9, 8, 7}), text(8, "url")},
      {text(0, "truncated"), raw(1, {1, 2}), number(3, -0.0), raw(4, {0xFF}), text(8, "")},
      {number(3, std::nan("")), raw(5, {}), Value{6, {}, true}},
      {},
      {text(0, ""), number(1, int32_t{1}), number(3, 1e300), number(4, int64_t{-1}),
       raw(5, {7}), text(6, "long char"), raw(7, {}), text(8, "abcdefghij")},
      {raw(2, {'z', 0}), number(4, int64_t{3})},  // a new value for the constant
  };
  for (int32_t code_page : {-1, 1200}) {
    SCOPED_TRACE(code_page);
    CDataSettings settings;
    settings.code_page = code_page;
    // whole: every row given whole; mixed: even rows given whole, odd ones by SetValue.
    std::vector<BYTE> images[3];
    for (int way = 0; way < 3; ++way) {
      CDataBuffer b(&settings);
      ASSERT_EQ(b.BeginBuild(), 1);
      ASSERT_EQ(b.SetColumns(cols, 9), 1);
      for (size_t r = 0; r < rows.size(); ++r) {
        const bool in_place = way == 1 || (way == 2 && r % 2 == 0);
        const int32_t status = static_cast<int32_t>(2 + r % 3);
        if (in_place) {
          std::vector<CDataBuffer::RowValue> row(9);
          for (const Value& v : rows[r]) {
            row[v.column] = {v.null ? nullptr : v.bytes.data(),
                             static_cast<int32_t>(v.bytes.size())};
          }
          ASSERT_EQ(b.AppendRow(status, row.data()), 1);
        } else {
          b.ClearValues();
          for (const Value& v : rows[r]) {
            b.SetValue(v.column, v.null ? nullptr : v.bytes.data(),
                       static_cast<int32_t>(v.bytes.size()));
          }
          ASSERT_EQ(b.AppendRow(status), 1);
        }
      }
      images[way] = Built(b);
    }
    EXPECT_EQ(imagetest::Hex(images[1]), imagetest::Hex(images[0]));
    EXPECT_EQ(imagetest::Hex(images[2]), imagetest::Hex(images[0]));
  }
}

TEST(BufferImage, RowsGivenWholeNeedColumns) {
  CDataBuffer b;
  ASSERT_EQ(b.BeginBuild(), 1);
  const BYTE v[] = {'a', 0};
  const CDataBuffer::RowValue row[] = {{v, 2}, {}};
  EXPECT_EQ(b.AppendRow(2, row), 0);  // no columns yet
  const BufferColumn cols[] = {Col("A", CDataBuffer::kText, 4), Col("B", CDataBuffer::kText, 4)};
  ASSERT_EQ(b.SetColumns(cols, 2), 1);
  EXPECT_EQ(b.AppendRow(2, nullptr), 0);
  ASSERT_EQ(b.AppendRow(2, row), 1);
  EXPECT_EQ(b.RowCount(), 1);
  ASSERT_EQ(b.ReadRow(1), 2);
  EXPECT_EQ(TextOf(b, 0), "a");
  EXPECT_EQ(TextOf(b, 1), "");
}

// Rows given whole follow the data code page as it is when each row is written, as value
// buffers do: a change between rows cuts, keeps or drops text from the next row on.
TEST(BufferImage, RowsGivenWholeFollowTheDataCodePageOfEachRow) {
  const BufferColumn cols[] = {Col("T", CDataBuffer::kText, 4), Col("D", CDataBuffer::kDate, 4),
                               Col("Y", CDataBuffer::kBinary11, 2), Col("E", 250, 3),
                               Col("F", 253, 8)};
  const BYTE bytes[] = {'a', 'b', 'c', 'd', 'e', 'f', 0};
  CDataSettings settings;
  std::vector<BYTE> images[2];
  for (int way = 0; way < 2; ++way) {
    settings.code_page = -1;
    CDataBuffer b(&settings);
    ASSERT_EQ(b.BeginBuild(), 1);
    ASSERT_EQ(b.SetColumns(cols, 5), 1);
    for (int32_t code_page : {-1, 1200, 65000, 949, 65001}) {
      SCOPED_TRACE(code_page);
      settings.code_page = code_page;
      if (way == 0) {
        const CDataBuffer::RowValue row[5] = {{bytes, sizeof bytes}, {bytes, sizeof bytes},
                                              {bytes, sizeof bytes}, {bytes, sizeof bytes},
                                              {bytes, sizeof bytes}};
        ASSERT_EQ(b.AppendRow(2, row), 1);
      } else {
        b.ClearValues();
        for (int c = 0; c < 5; ++c) b.SetValue(c, bytes, sizeof bytes);
        ASSERT_EQ(b.AppendRow(2), 1);
      }
    }
    images[way] = Built(b);
  }
  EXPECT_EQ(imagetest::Hex(images[0]), imagetest::Hex(images[1]));
}

// A parsed column may declare a negative size: a row given whole over it holds an empty value,
// as a value buffer does, instead of failing to size the column's buffer.
TEST(BufferImage, RowGivenWholeOverANegativeDeclaredSize) {
  const imagetest::Bytes image = Prefixed(
      Body("", {Column{"T", 0, CDataBuffer::kText, 0, -10, 0}}, {Row(2, {Bytes().Text("")})}));
  std::vector<BYTE> built[2];
  for (int way = 0; way < 2; ++way) {
    CDataBuffer b;
    ASSERT_EQ(b.ParsePrefixed(image.b.data(), static_cast<int32_t>(image.size())), 1);
    const BYTE text[] = {'a', 'b', 'c', 0};
    if (way == 0) {
      const CDataBuffer::RowValue row[] = {{text, sizeof text}};
      ASSERT_EQ(b.AppendRow(3, row), 1);
    } else {
      b.ClearValues();
      b.SetValue(0, text, sizeof text);
      ASSERT_EQ(b.AppendRow(3), 1);
    }
    built[way] = Built(b);
    CDataBuffer r;
    ASSERT_EQ(r.ParsePrefixed(built[way].data(), static_cast<int32_t>(built[way].size())), 2);
    ASSERT_EQ(r.ReadRow(2), 3);
    EXPECT_EQ(r.Column(0).value_length, 0);
  }
  EXPECT_EQ(built[0], built[1]);
}

// A row given whole takes room for a text by its column's declared size. A value left out
// goes as its column's last length in zeros, which after a read may be longer than that size:
// the row is still written whole.
TEST(BufferImage, LeftOutValueLongerThanItsDeclaredSize) {
  const std::vector<Column> columns = {Column{"T", 0, CDataBuffer::kText, 0, 3, 0},
                                       Column{"N", 0, CDataBuffer::kInt32, 0, 4, 0}};
  const imagetest::Bytes first = Row(2, {Bytes().Text("abcdefghijkl"), Bytes().BE32(5)});
  const imagetest::Bytes image = Prefixed(Body("", columns, {first}));
  CDataBuffer b;
  ASSERT_EQ(b.ParsePrefixed(image.b.data(), static_cast<int32_t>(image.size())), 1);
  ASSERT_EQ(b.ReadRow(1), 2);
  ASSERT_EQ(b.Column(0).value_length, 13);
  const int32_t n = 7;
  const CDataBuffer::RowValue row[] = {{nullptr, CDataBuffer::kLeftOut},
                                       {reinterpret_cast<const BYTE*>(&n), sizeof n}};
  ASSERT_EQ(b.AppendRow(3, row), 1);
  const imagetest::Bytes second = Row(3, {Bytes().Field("", 13), Bytes().BE32(7)});
  const imagetest::Bytes expected = Prefixed(Body("", columns, {first, second}));
  EXPECT_EQ(imagetest::Hex(Built(b)), imagetest::Hex(expected.b));
}

TEST(BufferImage, PrefixAndLengthChecks) {
  const Bytes body = Body("", {}, {});
  ASSERT_EQ(body.size(), 80u);
  for (char kind : {'G', 'S', 'F', 'X', 'B'}) {
    SCOPED_TRACE(kind);
    Bytes image = Prefixed(body, kind);
    CDataBuffer b;
    EXPECT_EQ(b.ParsePrefixed(image.b.data(), 93), 0);
  }
  struct Case {
    const char* what;
    size_t at;
    BYTE value;
  };
  const Case bad[] = {{"kind letter", 1, 'A'},       {"first byte", 0, 0xFE},
                      {"closing byte", 12, ' '},     {"length field", 11, '1'},
                      {"length field sign", 2, '-'}, {"kind NUL", 1, 0}};
  for (const Case& c : bad) {
    SCOPED_TRACE(c.what);
    Bytes image = Prefixed(body);
    image.b[c.at] = c.value;
    CDataBuffer b;
    EXPECT_EQ(b.ParsePrefixed(image.b.data(), 93), -1);
  }
  Bytes longer = Prefixed(body);
  longer.b.push_back(0);
  CDataBuffer b;
  EXPECT_EQ(b.ParsePrefixed(longer.b.data(), 94), -1);
  EXPECT_EQ(b.ParsePrefixed(longer.b.data(), 12), -1);
  EXPECT_EQ(b.ParsePrefixed(nullptr, 93), -1);
  // An 80-byte body: ParseBody takes it, ParseBodyMP wants more.
  EXPECT_EQ(b.ParseBody(body.b.data(), 80), 0);
  EXPECT_EQ(b.ParseBodyMP(body.b.data(), 80), -1);
  EXPECT_EQ(b.ParseBody(body.b.data(), 79), -1);
  EXPECT_EQ(b.ParseBody(body.b.data(), 81), -1);
}

TEST(BufferImage, NameOfFortyBytesHasNoTerminator) {
  const std::string name(40, 'N');
  CDataBuffer b;
  b.BeginBuild();
  EXPECT_EQ(b.SetName(name + "cut"), 40);
  const BufferColumn c = Col("X", CDataBuffer::kInt32, 4);
  b.SetColumns(&c, 1);
  std::vector<BYTE> image = Built(b);
  EXPECT_EQ(std::string(image.begin() + 13, image.begin() + 53), name);
  EXPECT_EQ(image[53], 0);  // the reserved word follows at once
  CDataBuffer r;
  ASSERT_EQ(r.ParsePrefixed(image.data(), static_cast<int32_t>(image.size())), 0);
  EXPECT_EQ(r.Name(), name);

  // A 40-byte column id from outside is kept whole and terminated in memory.
  Bytes body = Body("", {{std::string(40, 'C'), 0, 2, 0, 4, 0}}, {});
  ASSERT_EQ(r.ParseBody(body.b.data(), static_cast<int32_t>(body.size())), 0);
  EXPECT_EQ(std::string(r.Column(0).id), std::string(40, 'C'));
}

TEST(BufferImage, EmptyValuesConstantsOnlyAndDateCut) {
  CDataBuffer b;
  b.BeginBuild();
  const BufferColumn cols[] = {Col("A", CDataBuffer::kText, 4), Col("E", CDataBuffer::kText, 4),
                               Col("Z", CDataBuffer::kDate, 4)};
  b.SetColumns(cols, 3);
  SetText(b, "A", "x");
  b.SetValue({"E", nullptr, 0});
  SetText(b, "Z", "abc");
  b.AppendRow(2);
  std::vector<BYTE> image = Built(b);
  // The empty value's offset equals the next one's.
  Bytes row = Row(2, {Bytes().Text("x"), Bytes(), Bytes().Text("abc")});
  EXPECT_EQ(std::vector<BYTE>(image.end() - row.size(), image.end()), row.b);

  // A date longer than its column is cut on reading.
  Bytes body = Body("", {{"Z", 0, 8, 0, 3, 0}, {"E", 0, 1, 0, 4, 0}},
                    {Row(2, {Bytes().Raw("2024-01-31"), Bytes()})});
  CDataBuffer r;
  ASSERT_EQ(r.ParseBody(body.b.data(), static_cast<int32_t>(body.size())), 1);
  ASSERT_EQ(r.ReadRow(1), 2);
  EXPECT_EQ(r.Column(0).value_length, 3);
  EXPECT_EQ(TextOf(r, 0), "202");
  EXPECT_EQ(r.Column(1).value_length, 0);
  EXPECT_EQ(TextOf(r, 1), "");
  // A date column that declares a size below zero keeps nothing of its values, read from a
  // copy or in place.
  Bytes negative = Body("", {{"Z", 0, 8, 0, -1, 0}},
                        {Row(2, {Bytes().Raw("20240131")})});
  for (bool in_place : {false, true}) {
    CDataBuffer d;
    const int32_t size = static_cast<int32_t>(negative.size());
    ASSERT_EQ(in_place ? d.ParseBodyMPInPlace(negative.b.data(), size,
                                              CDataBuffer::RowCheck::kAtRead)
                       : d.ParseBody(negative.b.data(), size),
              1);
    ASSERT_EQ(d.ReadRow(1), 2);
    EXPECT_EQ(d.Column(0).value_length, 0);
    EXPECT_EQ(TextOf(d, 0), "");
  }

  // Only constant columns: rows of the status word alone.
  CDataBuffer k;
  k.BeginBuild();
  BufferColumn c = Col("K", CDataBuffer::kText, 4, CDataBuffer::kKindConstant);
  k.SetColumns(&c, 1);
  k.AppendRow(2);
  k.AppendRow(3);
  image = Built(k);
  EXPECT_EQ(k.GetValueAreaSize(), 8);
  Bytes tail = Bytes().BE32(0).BE32(4).BE32(4).BE32(4).BE32(2).BE32(3);
  EXPECT_EQ(std::vector<BYTE>(image.end() - tail.size(), image.end()), tail.b);
}

TEST(BufferImage, DecimalThatCannotBecomeTextIsEmpty) {
  CDataBuffer b;
  b.BeginBuild();
  BufferColumn c = Col("D", CDataBuffer::kDecimal, 8);
  b.SetColumns(&c, 1);
  SetNumber(b, "D", std::numeric_limits<double>::quiet_NaN());
  b.AppendRow(2);
  std::vector<BYTE> image = Built(b);
  EXPECT_EQ(image.back(), 0);
  EXPECT_EQ(b.GetValueAreaSize(), 4 + 4 + 1);
  CDataBuffer r;
  ASSERT_EQ(r.ParsePrefixed(image.data(), static_cast<int32_t>(image.size())), 1);
  ASSERT_EQ(r.ReadRow(1), 2);
  EXPECT_EQ(ValueAs<double>(r, 0), 0.0);
}

// A decimal goes into the row as the platform's number text of the double, whatever its size:
// short decimals (written without the general conversion) at the edges of that form too, and
// their neighbours, which are not short.
TEST(BufferImage, DecimalTextIsThePlatformsNumberText) {
  std::vector<double> values = {
      1.5e-5, -0.0, 12.25, 0.1, -3.141592653589793, 1e21, 1e15, 1e14, 5e-324, 1e-300,
      123456789012345678.0, -2.5e-7, 1e308, 0.0001, -0.0001, 0.00012, 0.000099999, 1e-4 * 0.99,
      999999999999999.0, 999999999999999.9, 1e15 - 1, 1e14 + 0.5, 12345678901234.5,
      123456789012345.6, 0.000123456789012345, 0.1 + 0.2, 1.0 / 3, 100, -7, 2.5, 1e-3, 10.10,
      9007199254740993.0, 4503599627370497.5, 0.30000000000000004};
  for (int i = 1; i < 400; i += 37) {
    const double v = i / 100.0 + 12.25;
    values.insert(values.end(), {v, -v, std::nextafter(v, 0.0), std::nextafter(v, 1e300),
                                 i * 1e-4, i * 1e9 + 0.125});
  }
  // Each count of digits from its first number and the last below it, whole and with decimals.
  for (double p = 1; p <= 1e14; p *= 10) {
    values.insert(values.end(), {p, p - 1, -(p + 0.5), (p - 1) / 100, p / 1000});
  }
  for (double v : values) {
    CDataBuffer b;
    b.BeginBuild();
    BufferColumn c = Col("D", CDataBuffer::kDecimal, 8);
    b.SetColumns(&c, 1);
    SetNumber(b, "D", v);
    ASSERT_EQ(b.AppendRow(2), 1);
    const std::vector<BYTE> image = Built(b);
    std::string expected;
    for (char16_t u : plat::NumberToText(v)) expected.push_back(static_cast<char>(u));
    ASSERT_GE(image.size(), expected.size() + 1);
    EXPECT_EQ(std::string(image.end() - 1 - expected.size(), image.end() - 1), expected) << v;
    EXPECT_EQ(b.GetValueAreaSize(), static_cast<int32_t>(4 + 4 + expected.size() + 1)) << v;
  }
}

// Decimal text in a row reads as the C run time reads it, to the last bit: plain text of up
// to 15 digits (read directly) and every other form (read by the run time) alike.
TEST(BufferImage, DecimalTextReadsAsTheRunTimeReadsIt) {
  // Read directly, then left to the run time.
  const char* const texts[] = {
      "12.25", "0", "-0", "-0.0", "5.", "0.1", "0.3", "-2.71828182845905", "3.14159265358979",
      "123456789012345", "999999999999999", "0.000000000000001", "00000000000012.5",
      "-100000000000000", "1234567890123456", "9007199254740993", "999999999999999.9",
      "1.5E-05", "1e5", ".5", "-.5", "+3", " 7", "12.5abc", "1.2.3", "-", "", "inf", "0x1p3",
      "12.", "-12.25", "1..5", "12.5 ", "1234567890.12345", "1234567890.123456", "-.", "--1"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const Bytes body =
        Body("", {{"D", 0, CDataBuffer::kDecimal, 0, 8, 0}}, {Row(2, {Bytes().Text(text)})});
    const std::vector<BYTE> image = Prefixed(body).b;
    CDataBuffer r;
    ASSERT_EQ(r.ParsePrefixed(image.data(), static_cast<int32_t>(image.size())), 1);
    ASSERT_EQ(r.ReadRow(1), 2);
    const double expected = std::strtod(text, nullptr);
    const double got = ValueAs<double>(r, 0);
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << got << " " << expected;
  }
}

// An in-place parse reads the same rows from the caller's bytes; a row added afterwards goes
// into the buffer's own copy and leaves those bytes alone.
TEST(BufferImage, InPlaceParseReadsTheCallersBytes) {
  CDataBuffer b;
  b.BeginBuild();
  const BufferColumn cols[] = {Col("T", CDataBuffer::kText, 8), Col("N", CDataBuffer::kInt32, 4)};
  b.SetColumns(cols, 2);
  for (int i = 0; i < 3; ++i) {
    b.ClearValues();
    SetText(b, "T", "row" + std::to_string(i));
    SetNumber(b, "N", int32_t{i * 10});
    ASSERT_EQ(b.AppendRow(2), 1);
  }
  const std::vector<BYTE> image = Built(b);
  const std::vector<BYTE> kept = image;
  CDataBuffer r;
  ASSERT_EQ(r.ParsePrefixedInPlace(image.data(), static_cast<int32_t>(image.size())), 3);
  EXPECT_EQ(r.GetValueAreaSize(), b.GetValueAreaSize());
  for (int i = 1; i <= 3; ++i) {
    ASSERT_EQ(r.ReadRow(i), 2);
    EXPECT_EQ(TextOf(r, 0), "row" + std::to_string(i - 1));
    EXPECT_EQ(ValueAs<int32_t>(r, 1), (i - 1) * 10);
  }
  CDataBuffer body;
  ASSERT_EQ(body.ParseBodyMPInPlace(image.data() + CDataBuffer::kPrefixSize,
                                    static_cast<int32_t>(image.size()) - CDataBuffer::kPrefixSize),
            3);
  ASSERT_EQ(body.ReadRow(3), 2);
  EXPECT_EQ(TextOf(body, 0), "row2");
  // A broken image is refused in place as well.
  std::vector<BYTE> broken = image;
  broken[CDataBuffer::kPrefixSize + 68] = 0x7F;  // more rows than index entries
  EXPECT_EQ(body.ParsePrefixedInPlace(broken.data(), static_cast<int32_t>(broken.size())), -1);
  EXPECT_EQ(body.ReadRow(1), CDataBuffer::kReadNoColumns);

  // Built again straight from the caller's bytes, the image is the same.
  EXPECT_EQ(Built(r), image);

  r.ClearValues();
  SetText(r, "T", "row3");
  SetNumber(r, "N", int32_t{30});
  ASSERT_EQ(r.AppendRow(2), 1);
  EXPECT_EQ(image, kept);
  const std::vector<BYTE> grown = Built(r);
  b.ClearValues();
  SetText(b, "T", "row3");
  SetNumber(b, "N", int32_t{30});
  ASSERT_EQ(b.AppendRow(2), 1);
  EXPECT_EQ(grown, Built(b));
}

// Text of every length from nothing to past the short copy, long and short by turns, and the
// last value of the area a short one: each reads back as its own bytes and three zeros, from
// the buffer's copy and in place, where a date column cuts it at its declared size.
TEST(BufferImage, TextOfEveryLengthReadsBack) {
  const std::vector<Column> cols = {{"T", 0, 1, 0, 64, 0}, {"D", 0, 8, 0, 20, 0}};
  std::vector<std::string> texts;
  for (size_t n = 0; n <= 40; ++n) {
    texts.push_back(std::string(n, static_cast<char>('a' + n % 26)));
    texts.push_back(std::string(40 - n, 'z'));
  }
  std::vector<Bytes> rows;
  for (const std::string& t : texts) rows.push_back(Row(2, {Bytes().Text(t), Bytes().Text(t)}));
  const Bytes body = Body("", cols, rows);
  const int32_t size = static_cast<int32_t>(body.size());
  CDataBuffer copy, in_place;
  ASSERT_EQ(copy.ParseBody(body.b.data(), size), static_cast<int32_t>(texts.size()));
  ASSERT_EQ(in_place.ParseBodyMPInPlace(body.b.data(), size, CDataBuffer::RowCheck::kAtRead),
            static_cast<int32_t>(texts.size()));
  for (CDataBuffer* b : {&copy, &in_place}) {
    for (size_t i = 0; i < texts.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_EQ(b->ReadRow(static_cast<int32_t>(i + 1)), 2);
      const std::string text = texts[i] + '\0';
      const std::string date = text.substr(0, 20);
      for (const auto& [column, want] : {std::pair{0, text}, std::pair{1, date}}) {
        const CBufferColumn& c = b->Column(column);
        ASSERT_EQ(c.value_length, static_cast<int32_t>(want.size()));
        ASSERT_GE(c.value.size(), want.size() + 3);
        EXPECT_EQ(std::string(c.value.begin(), c.value.begin() + want.size() + 3),
                  want + std::string(3, '\0'));
      }
    }
  }
}

// How a row's values read follows the data code page as it is when the row is read, even
// when it changes between rows of one parsed image.
TEST(BufferImage, RowsReadFollowTheDataCodePageOfEachRead) {
  CDataBuffer b;
  b.BeginBuild();
  const BufferColumn cols[] = {Col("T", CDataBuffer::kText, 8), Col("D", CDataBuffer::kDate, 2)};
  b.SetColumns(cols, 2);
  b.ClearValues();
  SetText(b, "T", "ab");
  SetText(b, "D", "x");
  ASSERT_EQ(b.AppendRow(2), 1);
  const std::vector<BYTE> image = Built(b);
  CDataSettings settings{949};
  CDataBuffer r(&settings);
  ASSERT_EQ(r.ParsePrefixedInPlace(image.data(), static_cast<int32_t>(image.size())), 1);
  ASSERT_EQ(r.ReadRow(1), 2);
  EXPECT_EQ(TextOf(r, 0), "ab");
  EXPECT_EQ(r.Column(0).value_length, 3);
  settings.code_page = 65001;
  ASSERT_EQ(r.ReadRow(1), 2);
  EXPECT_EQ(WideOf(r, 0), u"ab");
  EXPECT_EQ(r.Column(0).value_length, 6);
  // A date is cut at its declared size in characters: in UTF-16 the mark and two units.
  settings.code_page = 1200;
  ASSERT_EQ(r.ReadRow(1), 2);
  EXPECT_EQ(r.Column(1).value_length, 0);  // "x" and NUL: 2 bytes, no mark left
  settings.code_page = 949;
  ASSERT_EQ(r.ReadRow(1), 2);
  EXPECT_EQ(r.Column(1).value_length, 2);
  EXPECT_EQ(TextOf(r, 1), "x");
}

// An area that grows past a few megabytes moves into a mapping of its own and on; every row
// reads back, from the buffer's copy and in place.
TEST(BufferImage, LargeValueAreaKeepsEveryRow) {
  CDataBuffer b;
  b.BeginBuild();
  const BufferColumn cols[] = {Col("N", CDataBuffer::kInt32, 4),
                               Col("B", CDataBuffer::kBinary, 4000)};
  b.SetColumns(cols, 2);
  std::vector<BYTE> blob(4000);
  constexpr int kRows = 1200;  // about 5 MB of rows
  for (int i = 0; i < kRows; ++i) {
    b.ClearValues();
    SetNumber(b, "N", int32_t{i});
    blob[0] = static_cast<BYTE>(i);
    blob[3999] = static_cast<BYTE>(i >> 8);
    b.SetValue({"B", blob.data(), static_cast<int32_t>(blob.size())});
    ASSERT_EQ(b.AppendRow(2), 1);
  }
  const std::vector<BYTE> image = Built(b);
  // Into a copy, in place, and in place with each row checked as it is read.
  for (int way : {0, 1, 2}) {
    CDataBuffer r;
    const int32_t size = static_cast<int32_t>(image.size());
    ASSERT_EQ(way == 0 ? r.ParsePrefixed(image.data(), size)
              : way == 1
                  ? r.ParsePrefixedInPlace(image.data(), size)
                  : r.ParsePrefixedInPlace(image.data(), size, CDataBuffer::RowCheck::kAtRead),
              kRows);
    for (int i : {0, 1, 777, kRows - 1}) {
      ASSERT_EQ(r.ReadRow(i + 1), 2);
      EXPECT_EQ(ValueAs<int32_t>(r, 0), i);
      EXPECT_EQ(r.Column(1).value_length, 4000);
      EXPECT_EQ(r.Column(1).value[0], static_cast<BYTE>(i));
      EXPECT_EQ(r.Column(1).value[3999], static_cast<BYTE>(i >> 8));
    }
  }
}

// A writer done with its buffer gets the same image from BuildAndClear, a large one through
// the value area's pages, also where they cannot move (the area on the heap from the start,
// or its move refused at the end), and the buffer is left empty.
TEST(BufferImage, BuildAndClearGivesTheImageOfBuild) {
  enum class Fail { kNever, kFromTheStart, kAtTheBuild };
  const BufferColumn cols[] = {Col("N", CDataBuffer::kInt32, 4),
                               Col("B", CDataBuffer::kBinary, 4096)};
  std::vector<BYTE> blob(4096);
  for (const auto& [rows, fail] : {std::pair{3, Fail::kNever}, std::pair{9000, Fail::kNever},
                                   std::pair{9000, Fail::kFromTheStart},
                                   std::pair{9000, Fail::kAtTheBuild}}) {
    SCOPED_TRACE(rows);
    SCOPED_TRACE(static_cast<int>(fail));
    support::SetLargeMappingsFailForTesting(fail == Fail::kFromTheStart);
    CDataBuffer b;
    b.BeginBuild();
    b.SetColumns(cols, 2);
    for (int i = 0; i < rows; ++i) {
      const int32_t n = i;
      blob[0] = static_cast<BYTE>(i);
      blob[4095] = static_cast<BYTE>(i >> 8);
      const CDataBuffer::RowValue row[] = {{reinterpret_cast<const BYTE*>(&n), 4},
                                           {blob.data(), static_cast<int32_t>(blob.size())}};
      ASSERT_EQ(b.AppendRow(2, row), 1);
    }
    const std::vector<BYTE> copied = Built(b);  // more than 32 MiB for 9000 rows
    support::SetLargeMappingsFailForTesting(fail != Fail::kNever);
    BYTE* image = nullptr;
    int32_t size = 0;
    ASSERT_EQ(b.BuildAndClear(&image, &size), static_cast<int32_t>(copied.size()));
    support::SetLargeMappingsFailForTesting(false);
    EXPECT_TRUE(std::equal(copied.begin(), copied.end(), image));
    CoTaskMemFree(image);
    EXPECT_EQ(b.RowCount(), 0);
    EXPECT_EQ(b.ColumnCount(), 0);
  }
}

// Rows written after their count is told give the image of rows written without it, whether
// the count is right, short or long, the rows' values shorter or longer than the first rows
// suggest, by Build or by BuildAndClear; a count told late (rows written) or without columns
// changes nothing.
TEST(BufferImage, ExpectedRowsGiveTheSameImage) {
  const BufferColumn cols[] = {Col("T", CDataBuffer::kText, 12), Col("N", CDataBuffer::kInt32, 4),
                               Col("D", CDataBuffer::kDecimal, 8),
                               Col("B", CDataBuffer::kBinary, 4),
                               Col("K", CDataBuffer::kInt32, 4, CDataBuffer::kKindConstant)};
  auto write = [&](CDataBuffer& b, int rows, int expected, int told_after) {
    b.BeginBuild();
    b.SetName("expected");
    b.SetColumns(cols, 5);
    std::vector<BYTE> blob(3000, 0x5A);
    const int32_t k = 77;
    for (int i = 0; i < rows; ++i) {
      if (i == told_after) b.ExpectRows(expected);
      const std::string text = "row " + std::to_string(i);
      const int32_t n = i;
      const double d = i * 0.5;
      // Binary values short in the first rows and long after them.
      const int32_t blob_length = i < 100 ? 2 : 1000 + i % 2000;
      const CDataBuffer::RowValue row[] = {
          {reinterpret_cast<const BYTE*>(text.c_str()), static_cast<int32_t>(text.size() + 1)},
          {reinterpret_cast<const BYTE*>(&n), 4},
          {reinterpret_cast<const BYTE*>(&d), 8},
          {blob.data(), blob_length},
          {reinterpret_cast<const BYTE*>(&k), 4}};
      ASSERT_EQ(b.AppendRow(2, row), 1);
    }
  };
  struct Case {
    int rows, expected, told_after;
  };
  constexpr Case kCases[] = {{0, 5, 0},     {1, 1, 0},       {70, 70, 0},
                             {300, 300, 0}, {300, 100, 0},   {300, 5000, 0},
                             {300, 300, 1}, {3000, 3000, 0}, {40, -1, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows, " + std::to_string(c.expected) + " told");
    CDataBuffer plain;
    write(plain, c.rows, 0, -1);
    const std::vector<BYTE> want = Built(plain);
    for (bool clear : {false, true}) {
      CDataBuffer b;
      write(b, c.rows, c.expected, c.told_after);
      if (c.rows == 0) b.ExpectRows(c.expected);
      BYTE* image = nullptr;
      int32_t size = 0;
      const int32_t total = clear ? b.BuildAndClear(&image, &size) : b.Build(&image, &size);
      ASSERT_EQ(total, static_cast<int32_t>(want.size()));
      ASSERT_EQ(size, total);
      EXPECT_TRUE(std::equal(want.begin(), want.end(), image));
      CoTaskMemFree(image);
    }
  }
  CDataBuffer none;
  none.ExpectRows(10);  // no columns: nothing to expect
  EXPECT_EQ(none.RowCount(), 0);
}

TEST(BufferImage, SetColumnsRefusals) {
  CDataSettings utf16be{1201};
  CDataBuffer b(&utf16be);
  const BufferColumn text = Col("T", CDataBuffer::kText, 4);
  const BufferColumn number = Col("N", CDataBuffer::kInt32, 4);
  EXPECT_EQ(b.SetColumns(&text, 1), 0);
  EXPECT_EQ(b.SetColumns(&number, 1), 1);
  EXPECT_EQ(b.SetColumns(&number, 1), 0);  // once per image

  for (const BufferColumn& c : {Col("", 1, 4), Col("X", 3, 4), Col("X", 243, 4), Col("X", 1, 0)}) {
    CDataBuffer fresh;
    EXPECT_EQ(fresh.SetColumns(&c, 1), 0) << c.type << " " << c.size;
  }
}

// Images whose parts do not hold together are refused whole, and the object is left empty.
TEST(BufferImage, MalformedImagesAreRefused) {
  const std::vector<Column> cols = {{"A", 0, 1, 0, 8, 0}, {"N", 0, 2, 0, 4, 0}};
  const Bytes good = Body("", cols, {Row(2, {Bytes().Text("ab"), Bytes().BE32(5)})});
  auto word = [](Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.b[at + i] = static_cast<BYTE>(v >> (24 - 8 * i));
  };
  const size_t index = 80 + 128, values = index + 8;
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    bool row;  // only the row's own check finds it
  };
  const Case cases[] = {
      {"rows above index entries", 68, 2, false},
      {"row count negative", 68, 0xFFFFFFFF, false},
      {"column count overflowing", 72, 0x7FFFFFFF, false},
      {"value area size wrapping", 56, 0xFFFFFFF0, false},
      {"index entry past the area", index, 4, true},
      {"row length past the area", index + 4, 0x7FFFFFFF, true},
      {"row shorter than its words", index + 4, 8, true},
      {"offset past the row", values + 8, 100, true},
      {"first offset past the row", values + 4, 100, true},
      {"offsets falling", values + 4, 5, true},
      {"constant area claimed", 76, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = good;
    word(bad, c.at, c.value);
    const int32_t size = static_cast<int32_t>(bad.size());
    // Into a copy, in place, and as the read-ahead road reads it (every row checked at the end).
    CDataBuffer b, in_place, ahead;
    EXPECT_EQ(b.ParseBody(bad.b.data(), size), -1);
    EXPECT_EQ(b.ColumnCount(), 0);
    EXPECT_EQ(b.RowCount(), 0);
    EXPECT_EQ(in_place.ParseBodyMPInPlace(bad.b.data(), size), -1);
    EXPECT_EQ(in_place.ColumnCount(), 0);
    EXPECT_EQ(in_place.ReadRow(1), CDataBuffer::kReadNoColumns);
    if (ahead.ParseHeadInPlace(bad.b.data(), size, size) == 1) {
      EXPECT_EQ(ahead.EndParseInPlace(0), -1);
    }
    EXPECT_EQ(ahead.ColumnCount(), 0);
    // With each row's check left to its read: the parse refuses all but a broken row, which
    // the read of that row refuses, again and again.
    CDataBuffer by_read;
    EXPECT_EQ(by_read.ParseBodyMPInPlace(bad.b.data(), size, CDataBuffer::RowCheck::kAtRead),
              c.row ? 1 : -1);
    EXPECT_EQ(by_read.ReadRow(1), c.row ? CDataBuffer::kReadBadRow : CDataBuffer::kReadNoColumns);
    EXPECT_EQ(by_read.ReadRow(1), c.row ? CDataBuffer::kReadBadRow : CDataBuffer::kReadNoColumns);
    EXPECT_FALSE(by_read.RowHoldsTogether(1));
  }
  CDataBuffer b;
  EXPECT_EQ(b.ParseBody(good.b.data(), static_cast<int32_t>(good.size())), 1);
  EXPECT_TRUE(b.RowHoldsTogether(1));
  EXPECT_FALSE(b.RowHoldsTogether(2));
  // A status word that equals ReadRow's answer for a broken row is only a status word: every
  // parse takes the row, and it holds together.
  Bytes odd = good;
  word(odd, values, 0xFFFFFF9C);
  const int32_t odd_size = static_cast<int32_t>(odd.size());
  for (const auto check : {CDataBuffer::RowCheck::kAtParse, CDataBuffer::RowCheck::kAtRead}) {
    CDataBuffer status;
    ASSERT_EQ(status.ParseBodyMPInPlace(odd.b.data(), odd_size, check), 1);
    EXPECT_EQ(status.ReadRow(1), CDataBuffer::kReadBadRow);
    EXPECT_TRUE(status.RowHoldsTogether(1));
  }

  // A constant whose value runs past the constant area.
  Bytes consts = Bytes().Raw("abc");
  Bytes over = Body("", {{"K", 9, 1, 15, 9, 0}}, {}, consts);
  EXPECT_EQ(b.ParseBody(over.b.data(), static_cast<int32_t>(over.size())), -1);
  EXPECT_EQ(b.ColumnCount(), 0);
  // A constant that claims a value while the image has no constant area.
  Bytes missing = Body("", {{"K", 5, 1, 15, 5, 0}}, {});
  EXPECT_EQ(b.ParseBody(missing.b.data(), static_cast<int32_t>(missing.size())), -1);
}

TEST(BufferImage, ConstantAreaIsRead) {
  Bytes consts;
  consts.BE32(0xFFFFFFF6).BE64(1234567890123).Field("2.25", 32).Text("v1");
  Bytes body = Body("",
                    {{"I", 4, 2, 15, 4, 0},
                     {"B", 8, 13, 15, 8, 0},
                     {"D", 32, 4, 15, 8, 2},
                     {"N", 0, 1, 0, 4, 0},
                     {"T", 3, 1, 15, 3, 0},
                     {"E", 0, 1, 15, 3, 0}},
                    {Row(2, {Bytes().Text("r")})}, consts);
  CDataBuffer b;
  ASSERT_EQ(b.ParseBody(body.b.data(), static_cast<int32_t>(body.size())), 1);
  EXPECT_EQ(ValueAs<int32_t>(b, 0), -10);
  EXPECT_EQ(ValueAs<int64_t>(b, 1), 1234567890123);
  EXPECT_DOUBLE_EQ(ValueAs<double>(b, 2), 2.25);
  EXPECT_EQ(TextOf(b, 4), "v1");
  EXPECT_EQ(b.Column(5).value_length, 0);
  EXPECT_EQ(b.GetConstAreaSize(), 47);
  ASSERT_EQ(b.ReadRow(1), 2);
  EXPECT_EQ(TextOf(b, 3), "r");

  // Built constants land in the constant area in the same forms.
  CDataBuffer w;
  w.BeginBuild();
  const int32_t i = -10;
  const double d = 2.25;
  BufferColumn cols[] = {Col("I", 2, 4, 15), Col("D", 4, 8, 15), Col("T", 1, 3, 15)};
  cols[0].value = reinterpret_cast<const BYTE*>(&i), cols[0].value_length = 4;
  cols[1].value = reinterpret_cast<const BYTE*>(&d), cols[1].value_length = 8;
  cols[2].value = reinterpret_cast<const BYTE*>("v1"), cols[2].value_length = 3;
  ASSERT_EQ(w.SetColumns(cols, 3), 1);
  std::vector<BYTE> image = Built(w);
  Bytes expected = Bytes().BE32(0xFFFFFFF6).Field("2.25", 32).Text("v1");
  EXPECT_EQ(std::vector<BYTE>(image.end() - 39, image.end()), expected.b);
}

TEST(BufferImage, TextInTheWideCodePages) {
  for (int32_t cp : {1200, 65001}) {
    SCOPED_TRACE(cp);
    CDataSettings s{cp};
    CDataBuffer b(&s);
    b.BeginBuild();
    BufferColumn c = Col("T", CDataBuffer::kText, 4);
    ASSERT_EQ(b.SetColumns(&c, 1), 1);
    Bytes v = cp == 1200 ? Bytes().Raw("\xFF\xFE\x48\xD5\x41\x00").Raw(std::string(2, '\0'))
                         : Bytes().Text(
                               "\xED\x95\x88"
                               "A");
    b.SetValue({"T", v.b.data(), static_cast<int32_t>(v.size())});
    b.AppendRow(2);
    std::vector<BYTE> image = Built(b);
    EXPECT_EQ(std::vector<BYTE>(image.end() - v.size(), image.end()), v.b);
    CDataBuffer r(&s);
    ASSERT_EQ(r.ParsePrefixed(image.data(), static_cast<int32_t>(image.size())), 1);
    ASSERT_EQ(r.ReadRow(1), 2);
    EXPECT_EQ(WideOf(r, 0),
              u"\xD548"
              u"A");
  }
}

class EncodedImage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(testkit::RegisterTestSecurityProvider(), S_OK);
    ASSERT_EQ(plat::CreateInstanceByProgID(testkit::kTestSecurityProgID, IID_ILuSecurityU,
                                           reinterpret_cast<void**>(&provider)),
              S_OK);
    settings.security = provider;
    settings.security_ready = VARIANT_TRUE;
  }
  // The provider's stored form of plain bytes: its text and a NUL.
  static Bytes Stored(std::vector<BYTE> plain) {
    return Bytes().Text(testkit::TestSecurityProvider::EncryptBytes(plain));
  }
  plat::CComPtr<ILuSecurityU> provider;
  CDataSettings settings{949};
};

TEST_F(EncodedImage, ValuesAreDecryptedIntoTheirPlainForms) {
  Bytes body = Body("",
                    {{"I", 0, 242, 0, 4, 0},
                     {"B", 0, 253, 0, 8, 0},
                     {"D", 0, 244, 0, 8, 2},
                     {"S", 0, 241, 0, 8, 0}},
                    {Row(2, {Stored({0, 0, 1, 2}), Stored({0xFF, 0, 0, 0, 0, 0, 0, 1}),
                             Stored({' ', '1', '2', '.', '5', '0', 0}), Stored({'p', 'w', 0})})});
  CDataBuffer b(&settings);
  ASSERT_EQ(b.ParseBody(body.b.data(), static_cast<int32_t>(body.size())), 1);
  ASSERT_EQ(b.ReadRow(1), 2);
  EXPECT_EQ(ValueAs<int32_t>(b, 0), 258);
  EXPECT_EQ(ValueAs<int64_t>(b, 1), static_cast<int64_t>(0xFF00000000000001ull));
  EXPECT_DOUBLE_EQ(ValueAs<double>(b, 2), 12.5);
  EXPECT_EQ(TextOf(b, 3), "pw");

  // Without settings, without a ready provider, and with a failing one.
  CDataBuffer bare;
  ASSERT_EQ(bare.ParseBody(body.b.data(), static_cast<int32_t>(body.size())), 1);
  EXPECT_EQ(bare.ReadRow(1), CDataBuffer::kReadNoSettings);
  CDataSettings not_ready = settings;
  not_ready.security_ready = VARIANT_FALSE;
  CDataBuffer idle(&not_ready);
  ASSERT_EQ(idle.ParseBody(body.b.data(), static_cast<int32_t>(body.size())), 1);
  EXPECT_EQ(idle.ReadRow(1), CDataBuffer::kReadNotReady);
  static_cast<testkit::TestSecurityProvider*>(provider.get())->SetFailing(true);
  EXPECT_EQ(b.ReadRow(1), CDataBuffer::kReadDecryptFailed);
}

TEST_F(EncodedImage, WideCodePagesReadBothStoredForms) {
  settings.code_page = 1200;
  // Text in the UTF-16 form (FF FE, the provider's UTF-16 output, 2-byte NUL); an integer in
  // the narrow form the writer gives numbers.
  const char16_t text[] =
      u"\xD55C"
      u"b";
  std::vector<BYTE> units(reinterpret_cast<const BYTE*>(text),
                          reinterpret_cast<const BYTE*>(text) + sizeof text);
  std::string hex = testkit::TestSecurityProvider::EncryptBytes(units);
  Bytes wide = Bytes().Raw("\xFF\xFE");
  for (char ch : hex) wide.Raw(std::string(1, ch)).Raw(std::string(1, '\0'));
  wide.Raw(std::string(2, '\0'));
  Bytes body = Body("", {{"S", 0, 241, 0, 8, 0}, {"I", 0, 242, 0, 4, 0}},
                    {Row(2, {wide, Stored({0, 0, 0x10, 0})})});
  CDataBuffer b(&settings);
  ASSERT_EQ(b.ParseBody(body.b.data(), static_cast<int32_t>(body.size())), 1);
  ASSERT_EQ(b.ReadRow(1), 2);
  EXPECT_EQ(WideOf(b, 0),
            u"\xD55C"
            u"b");
  EXPECT_EQ(ValueAs<int32_t>(b, 1), 0x1000);
}

TEST_F(EncodedImage, ConstantAreaNeedsTheProvider) {
  Bytes stored = Stored({0, 0, 0, 42});
  Bytes body = Body("", {{"I", static_cast<int32_t>(stored.size()), 242, 15, 4, 0}}, {}, stored);
  CDataBuffer b(&settings);
  ASSERT_EQ(b.ParseBody(body.b.data(), static_cast<int32_t>(body.size())), 0);
  EXPECT_EQ(ValueAs<int32_t>(b, 0), 42);
  settings.security_ready = VARIANT_FALSE;
  EXPECT_EQ(b.ParseBody(body.b.data(), static_cast<int32_t>(body.size())), -1);
  EXPECT_EQ(b.ColumnCount(), 0);
}

TEST(BufferImage, LowBytesToDouble) {
  EXPECT_DOUBLE_EQ(LowBytesToDouble(u"12.5"), 12.5);
  EXPECT_DOUBLE_EQ(LowBytesToDouble(u"\x0131"
                                    u"5"),
                   15.0);  // high bytes do not count
  EXPECT_EQ(LowBytesToDouble(u""), 0.0);
}

}  // namespace
