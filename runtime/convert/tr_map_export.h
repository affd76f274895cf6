// TrMapExport: converts form documents through the built-in mapping table outside any
// download, a file into a page file or markup text into page bytes in memory, in ANSI,
// UTF-8 or UTF-16 with the matching byte-order mark.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "platform/com/dispatch.h"
#include "runtime/base/grow_buffer.h"
#include "runtime/convert/filter_converter.h"
#include "runtime/convert/map_table.h"

// Output encodings.
constexpr int kExportAnsi = 1;
constexpr int kExportUtf8 = 2;
constexpr int kExportUtf16 = 3;

// "utf8" gives UTF-8, "utf16" and "unicode" UTF-16, anything else ANSI (case ignored).
int ExportEncodingKind(std::u16string_view name);
// Appends page text in the export encoding, preceded by the encoding's byte-order mark
// when none was written yet (UTF-8 EF BB BF, UTF-16 FF FE, ANSI none).
void AppendExportText(CGrowBuffer* buffer, int encoding, bool* mark_written,
                      std::u16string_view text);

struct ITrMapExport : IDispatch {
  virtual HRESULT TrmEnvInitialize() = 0;
  virtual HRESULT TrmExportFile(BSTR bstrSourceFile, BSTR bstrTargetFile, BSTR bstrEncoding,
                                BSTR bstrParameter) = 0;
  virtual HRESULT TrmExportSource(BSTR bstrSource, BSTR bstrEncoding, BYTE** cspExport,
                                  INT* nLength) = 0;
  virtual HRESULT GetErrorMsg(BSTR* pbstrErrorMsg) = 0;
};
PLAT_INTERFACE_IID(ITrMapExport, IDispatch, "FCE6EE7F-2AF3-4F9C-9E08-B8E6FB886648");

constexpr CLSID CLSID_TrMapExport = plat::GuidFromLiteral("D6F67F74-966C-49A2-82D7-E6DB5E392A36");
inline constexpr char16_t kTrMapExportProgId[] = u"Korvane.TrMapExport.1";

class CTrMapExport : public plat::ComObject<plat::DispatchImpl<CTrMapExport, ITrMapExport>> {
 public:
  CTrMapExport();
  ~CTrMapExport() override;

  HRESULT TrmEnvInitialize() override;
  HRESULT TrmExportFile(BSTR bstrSourceFile, BSTR bstrTargetFile, BSTR bstrEncoding,
                        BSTR bstrParameter) override;
  HRESULT TrmExportSource(BSTR bstrSource, BSTR bstrEncoding, BYTE** cspExport,
                          INT* nLength) override;
  HRESULT GetErrorMsg(BSTR* pbstrErrorMsg) override;

  static std::span<const plat::DispMember<CTrMapExport>> DispMembers();

  // Compiles this table text instead of the built-in table (the command-line converter's
  // --map); 0, or the error of CompilePlexMapText with the error text set.
  int UseTableText(std::string text);

 private:
  static int ExportWriter(void* host, const WCHAR* text, const PlexoSourcePosition* position);
  void Finish();

  CFilterConverter converter_;
  CPlexMapTable table_;
  bool has_table_ = false;
  std::optional<std::string> table_text_;
  std::u16string error_text_ = u"Ok";
  int target_ = 0;
  bool mark_written_ = false;
  int encoding_ = kExportAnsi;
  CGrowBuffer* output_ = nullptr;
  int fd_ = -1;
  bool write_failed_ = false;
};

HRESULT RegisterTrMapExport();
