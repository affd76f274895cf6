// Feeds arbitrary bytes to the buffer image parsers, reads every row back and loads the image
// into a data table: no input may make them read outside the image or the table. The first
// byte chooses the parser, the data code page, the provider's state and the size check. A
// body is also parsed as it would arrive, in pieces, its rows staged as they come: that parse
// must end as the parse of the whole body does, and its load give the table the same rows.
#include "formats/buffer_image.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "dataset/table/data_table_image.h"
#include "dataset/table/image_row_stage.h"
#include "interfaces/security.h"
#include "platform/com/bstr.h"

namespace {

// A provider whose decryption hands the bytes back unchanged (a leading 'x' makes it fail),
// so that the encoded paths see every shape of output.
class EchoProvider : public ILuSecurityU {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT Init(VARIANT_BOOL* ok) override {
    *ok = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT Encrypt(LPSTR d, LONG n, LPSTR* out, LONG* size, int) override {
    return Copy(d, n, out, size);
  }
  HRESULT Decrypt(LPSTR d, LONG n, LPSTR* out, LONG* size, int) override {
    return Copy(d, n, out, size);
  }
  HRESULT GetKeyID(BSTR*) override { return E_NOTIMPL; }
  HRESULT EncryptW(BSTR d, LONG n, BSTR* out, LONG* size, int) override {
    return CopyW(d, n, out, size);
  }
  HRESULT DecryptW(BSTR d, LONG n, BSTR* out, LONG* size, int) override {
    return CopyW(d, n, out, size);
  }
  HRESULT GenerateEncSessionKey(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetEncSymmAlgo(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetSessionKey(BSTR*) override { return E_NOTIMPL; }
  HRESULT RunCommand2(BSTR, BSTR) override { return E_NOTIMPL; }
  HRESULT GetCommand2(BSTR, BSTR, BSTR*) override { return E_NOTIMPL; }

 private:
  static HRESULT Copy(LPSTR d, LONG n, LPSTR* out, LONG* size) {
    if (n > 0 && d[0] == 'x') return E_FAIL;
    *out = static_cast<LPSTR>(CoTaskMemAlloc(n + 1));
    if (n > 0) std::memcpy(*out, d, n);
    (*out)[n] = 0;
    *size = n;
    return S_OK;
  }
  static HRESULT CopyW(BSTR d, LONG n, BSTR* out, LONG* size) {
    if (n > 0 && d[0] == u'x') return E_FAIL;
    *out = SysAllocStringLen(d, n);
    *size = n;
    return S_OK;
  }
};

class Owner : public IDataImageOwner {
 public:
  const CDataSettings* DataSettings() override { return &settings; }
  bool IsEncodeColumn(std::u16string_view) override { return false; }
  bool SizeOverCheck() override { return size_check; }
  bool TakeSendDataHeader() override { return false; }
  void FailLoad(int, std::u16string_view) override {}
  CDataSettings settings;
  bool size_check = false;
};

// The body in pieces of `step` bytes, as the load road reads an image while it arrives.
void ParseInPieces(Owner& owner, const uint8_t* data, int32_t length, int32_t whole_rows,
                   const CDataTableImage& whole, size_t step) {
  CDataBuffer buffer(&owner.settings);
  CDataTableImage table(nullptr, &owner);
  CImageRowStage stage(table);
  bool staging = false;
  int32_t head = 0;
  for (int64_t available = 0; head == 0 || staging;) {
    available = std::min<int64_t>(available + static_cast<int64_t>(step), length);
    if (head == 0) {
      head = buffer.ParseHeadInPlace(data, length, available);
      if (head > 0) staging = stage.Begin(buffer, 949, true);
      if (head < 0 && whole_rows >= 0) __builtin_trap();  // the head refused, the whole taken
    }
    while (staging && stage.Count() < buffer.RowCount()) {
      const int arrived = buffer.RowArrived(stage.Count() + 1, available);
      if (arrived < 0 && whole_rows >= 0) __builtin_trap();
      if (arrived == 0) break;
      if (arrived < 0 || !stage.ReadNext()) staging = false;
    }
    if (available == length) break;
  }
  if (!staging) return;
  const int32_t rows = buffer.EndParseInPlace(stage.Count());
  if (rows != whole_rows) __builtin_trap();
  if (rows < 0) return;
  const int loaded = table.LoadFromImage(&buffer, 949, 0, 0, &stage);
  if (loaded && table.CountRow() != whole.CountRow()) __builtin_trap();
}

// The body read whole in one pass, as the roads read an image that has arrived: its rows
// checked as they are read into a stage. It is refused exactly when the whole parse refuses it.
void ReadWhole(Owner& owner, const uint8_t* data, int32_t length, int32_t whole_rows,
               const CDataTableImage& whole) {
  CDataBuffer buffer(&owner.settings);
  CDataTableImage table(nullptr, &owner);
  CImageRowStage stage(table);
  switch (stage.ReadWhole(buffer, data, length, false, 949, true)) {
    case CImageRowStage::Whole::kBroken:
      if (whole_rows >= 0) __builtin_trap();
      return;
    case CImageRowStage::Whole::kDeclined:
      if (buffer.ColumnCount() != 0) __builtin_trap();
      return;
    case CImageRowStage::Whole::kStaged:
      if (whole_rows != buffer.RowCount() || stage.Count() != whole_rows) __builtin_trap();
      break;
  }
  const int loaded = table.LoadFromImage(&buffer, 949, 0, 0, &stage);
  if (loaded && table.CountRow() != whole.CountRow()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > INT32_MAX) return 0;
  const uint8_t choice = data[0];
  ++data;
  --size;
  static EchoProvider provider;
  constexpr int32_t kCodePages[] = {949, 1200, 65001, 1201};
  Owner owner;
  owner.settings.code_page = kCodePages[(choice >> 2) & 3];
  owner.settings.security = (choice & 0x10) ? &provider : nullptr;
  owner.settings.security_ready = (choice & 0x20) ? VARIANT_TRUE : VARIANT_FALSE;
  owner.size_check = choice & 0x40;

  CDataBuffer buffer(&owner.settings);
  buffer.BeginBuild();
  const int32_t length = static_cast<int32_t>(size);
  int32_t rows;
  switch (choice & 3) {
    case 0:
      rows = buffer.ParseBody(data, length);
      break;
    case 1:
      rows = buffer.ParseBodyMP(data, length);
      break;
    default:
      rows = buffer.ParsePrefixed(data, length);
      break;
  }
  CDataTableImage table(nullptr, &owner);
  if (rows >= 0) {
    for (int32_t n = 0; n <= rows + 1; ++n) buffer.ReadRow(n);
    table.LoadFromImage(&buffer, 949, choice & 0x80 ? 1 : 0, 0);
  }
  if ((choice & 3) == 1 && !(choice & 0x80) && !owner.size_check && length > 0) {
    ParseInPieces(owner, data, length, rows, table, 1 + data[length - 1] % 97);
    ReadWhole(owner, data, length, rows, table);
  }
  if (rows < 0) return 0;
  // A loaded table writes an image again.
  CDataBuffer again(&owner.settings);
  again.BeginBuild();
  if (table.WriteColumnRecords(u"f", 949, &again) > 0) {
    table.WriteAllRowsImage(u"f", nullptr, 949, &again);
    BYTE* image = nullptr;
    int32_t image_size = 0;
    if (again.Build(&image, &image_size) > 0) CoTaskMemFree(image);
  }
  return 0;
}
