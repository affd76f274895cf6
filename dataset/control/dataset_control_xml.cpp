// Dataset XML on the control: ImportXML hands the document to a worker and replaces the table
// with what it read once the worker is done (a failed import leaves the dataset as it was);
// ExportXML writes the table as a document, through the save dialog when the path cannot be
// written.
#include <utility>

#include "dataset/control/dataset_control.h"
#include "platform/sys/files.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/temp.h"
#include "platform/sys/utf8.h"
#include "platform/web/page.h"
#include "platform/web/url.h"
#include "platform/win/common_dialogs.h"

using plat::CComBSTR;

namespace {

// The fewest rows between two progress notices of an import that asks for them.
constexpr LONG kMinProgressStep = 500;
// Characters of the save dialog's file buffer.
constexpr DWORD kSavePathChars = 260;
constexpr mode_t kExportMode = 0644;

bool SaveTo(std::u16string_view path, const std::string& bytes) {
  if (path.empty()) return false;
  std::optional<std::string> local = plat::web::HasScheme(path)
                                         ? plat::web::FileUrlPath(path)
                                         : std::optional(plat::utf8::FromUtf16(path));
  return local && plat::files::WriteWhole(*local, bytes, kExportMode);
}

}  // namespace

bool CLuDataSetU::ResolveUrl(std::u16string_view path, std::u16string* result) const {
  if (!site_ || !site_->GetDocument()) return false;
  *result = plat::web::CombineUrl(site_->GetDocument()->Url(), path);
  return true;
}

HRESULT CLuDataSetU::ImportXML(BSTR xml_path, BSTR xsl_path, LONG first_row) {
  if (xml_import_) return S_OK;  // one import at a time
  CXmlImportRequest request;
  ResolveUrl(plat::BstrView(xml_path), &request.xml_url);
  if (!plat::BstrView(xsl_path).empty()) ResolveUrl(plat::BstrView(xsl_path), &request.xsl_url);
  xml_progress_step_ = first_row == 0 ? 0 : std::max(first_row, kMinProgressStep);
  request.rules.page_code_page = page_code_page_;
  request.rules.unicode_page = IsUnicodeCodePage(page_code_page_);
  if (!plat::MessageLoop::Current()) {
    // Nothing pumps this thread: the import runs here.
    ApplyXmlImport(CXmlImportJob::Run(request, nullptr));
    return S_OK;
  }
  xml_import_ = std::make_unique<CXmlImportJob>(
      std::move(request), [this](CXmlImportResult result) { ApplyXmlImport(std::move(result)); });
  return S_OK;
}

void CLuDataSetU::ApplyXmlImport(CXmlImportResult result) {
  xml_import_.reset();
  if (result.error) {
    ReportError(result.error, result.detail, true);
    events_.OnLoadError();
    return;
  }
  ClearAll();
  NotifyLoadStarted();
  // Columns first, then their keys in one pass: each step costs the same however many
  // columns the document names.
  std::vector<std::u16string> keys;
  for (const CXmlColumn& c : result.columns) {
    if (c.kind == CDataTable::kKindKeyValue || c.kind == CDataTable::kKindSequence)
      keys.push_back(c.id);
    table_.AddColumn(CComBSTR(c.id), c.type, c.kind, c.size, c.decimals);
  }
  table_.AddKeys(keys, 1);
  NotifyLayoutChanged(table_.CountColumn());
  LONG count = 0;
  for (const std::u16string& line : result.lines) {
    if (AppendTextRow(table_, line, CDataTable::kRowInserted, 0) < 0) continue;
    ++count;
    if (xml_progress_step_ != 0 && count % xml_progress_step_ == 0) {
      NotifyLoadProcess(table_.CountRow());
    }
  }
  FinishXmlImport();
}

void CLuDataSetU::FinishXmlImport() {
  if (table_.CountColumn() == 0) return;
  if (use_filter_) FilterPass();
  if (table_.CountIndex() > 0) table_.Sort();
  RebuildSubtotals(false);
  status_ = kDataSetStatusLoaded;
  const LONG rows = table_.CountRow();
  sinks_.Broadcast([](IDataSetUNotify* s) { return s->OnRowsetChanged(); });
  events_.OnRowsetChanged();
  sinks_.Broadcast([&](IDataSetUNotify* s) { return s->OnLoadCompleted(rows); });
  events_.OnLoadCompleted(rows);
}

bool CLuDataSetU::AskXmlSavePath(std::u16string* path) {
  std::u16string proposed;
  WCHAR folder[kSavePathChars] = {};
  if (GetTempPathW(kSavePathChars, folder)) proposed = folder;
  const size_t slash = path->find_last_of(u"\\/");
  proposed += slash == std::u16string::npos ? *path : path->substr(slash + 1);
  std::u16string buffer(kSavePathChars, u'\0');
  proposed.resize(std::min<size_t>(proposed.size(), kSavePathChars - 1));
  std::copy(proposed.begin(), proposed.end(), buffer.begin());
  static constexpr WCHAR kFilter[] = u"xml files(*.xml)\0*.xml\0";
  OPENFILENAMEW ofn;
  ofn.hwndOwner = Window();
  ofn.lpstrFilter = kFilter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = kSavePathChars;
  ofn.Flags = OFN_OVERWRITEPROMPT;
  const BOOL chosen = GetSaveFileNameW(&ofn);
  *path = buffer.c_str();
  return chosen != 0;
}

HRESULT CLuDataSetU::ExportXML(BSTR export_path, BSTR encoding) {
  std::u16string_view requested = plat::BstrView(encoding);
  const std::string name = requested.empty() ? "utf-8" : plat::utf8::FromUtf16(requested);
  std::string bytes;
  if (!WriteDatasetXml(table_, name, &bytes)) {
    // The document cannot be written in an encoding the system does not know.
    ReportError(kErrXmlSave, u"Encoding=" + plat::utf8::ToUtf16(name), true);
    events_.OnLoadError();
    return S_OK;
  }
  std::u16string path(plat::BstrView(export_path));
  if (SaveTo(path, bytes)) return S_OK;
  // A cancelled dialog writes nothing and reports nothing; a chosen file that cannot be
  // written either is reported.
  if (!AskXmlSavePath(&path)) return S_OK;
  if (!SaveTo(path, bytes)) {
    ReportError(kErrXmlSave, u"Path=" + path, true);
    events_.OnLoadError();
  }
  return S_OK;
}
