// plexo-report: a report definition over dataset XML files, headless. Builds a page with one
// dataset control per --data (filled by the dataset's XML import) and a report control made
// by ProgID, sets the named properties through IDispatch, sets Format from the file, and
// prints what was asked, draws every page into a PNG file, or prints the report as a PDF
// print job. The page stands at the definition's URL, so that the pictures it names by a
// relative path are read from beside it. A report error prints ErrorMsg on standard error
// and exits 1.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "apps/cli_options.h"
#include "apps/download_end.h"
#include "dataset/control/dataset_control.h"
#include "platform/com/bstr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/surface.h"
#include "platform/print/printing.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/output_file.h"
#include "platform/sys/settings.h"
#include "platform/sys/utf8.h"
#include "platform/web/html_page.h"
#include "platform/web/url.h"
#include "platform/web/url_loader.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window.h"
#include "platform/win/window_tree.h"
#include "report/engine/rep_expr.h"
#include "report/engine/rep_tag_list.h"
#include "report/output/report_control.h"
#include "support/ascii.h"

namespace {

const cli::Program kProgram = {
    "plexo-report",
    "plexo-report [FORMAT_FILE] [--data ID=FILE]... [--set NAME=VALUE]... "
    "(--dump | --pages | --total | --png DIR | --pdf FILE | --save ENV | --rtf FILE | "
    "--preview FILE [--page N] [--zoom Z] | "
    "--eval EXPR "
    "[--row N])",
    "usage: plexo-report [FORMAT_FILE] [--data ID=FILE]... [--set NAME=VALUE]... "
    "(--dump | --pages | --total | --png DIR | --pdf FILE | --save ENV | --rtf FILE | "
    "--preview FILE [--page N] [--zoom Z] | "
    "--eval EXPR "
    "[--row N])\n"
    "Reads a report definition (UTF-8) and lays it over dataset XML files.\n"
    "  --data ID=FILE    a dataset with the page element id ID, loaded from the XML file\n"
    "  --set NAME=VALUE  sets a report property (numbers, true and false as such)\n"
    "  --dump            prints the definition's items, bands and regions, one a line\n"
    "                    (reads no data: the data sources it names need no --data)\n"
    "  --pages           lays the report out and prints one line a page: number, start row,\n"
    "                    status and last-data-footer phase\n"
    "  --total           prints the page count (TotalPage)\n"
    "  --png DIR         draws every page at 96 dpi into DIR/page-N.png (N from 1; DIR is\n"
    "                    made when missing); the page-N.png a longer earlier run left\n"
    "                    past the last page are removed, and named on standard error\n"
    "  --pdf FILE        prints the report (Print) on the printer the properties choose\n"
    "                    (the default one unless PrinterName names another); the job is\n"
    "                    written to FILE\n"
    "  --save ENV        saves the pages as picture files at once (SaveToFile) with the\n"
    "                    SaveToFileENV text ENV (\"filename=out/rep.jpg;filetype=bmp;bpp=24\");\n"
    "                    prints each file written, one a line\n"
    "  --rtf FILE        writes the report as the RTF document GetBuffer gives, a picture\n"
    "                    a page, to FILE\n"
    "  --preview FILE    opens the preview (Preview) at page N (default 1) and zoom Z\n"
    "                    (PreviewZoom: 25 ... 400, 0 fits the page), writes what its window\n"
    "                    shows to FILE as PNG, then presses Exit\n"
    "  --eval EXPR       evaluates a field expression over the detail dataset and prints\n"
    "                    its value and type (\"14 I4\", \"ab BSTR\", \"EMPTY\")\n"
    "  --row N           the 1-based detail row of --eval (default: no current row)\n"
    "  --help, --version\n"
    "A relative picture (./logo.bmp) is read from beside FORMAT_FILE. A report error prints\n"
    "its message on standard error and exits 1.\n"};

// How long a dataset's XML import may take.
constexpr auto kImportLimit = std::chrono::seconds(60);

std::string Utf8(std::u16string_view text) { return plat::utf8::FromUtf16(text); }

// A text for one line: quotes, backslashes and line breaks escaped.
std::string Quoted(std::u16string_view text) {
  std::string out = "\"";
  for (char c : Utf8(text)) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

std::string HtmlAttr(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '"')
      out += "&quot;";
    else if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else
      out += c;
  }
  return out;
}

bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  *out = text.str();
  return in.good() || in.eof();
}

const char* BandName(LONG type) {
  switch (type) {
    case kBandTitle:
      return "title";
    case kBandHeader:
      return "header";
    case kBandFHeader:
      return "fheader";
    case kBandDataHeader:
      return "dataheader";
    case kBandDefault:
      return "default";
    case kBandDataFooter:
      return "datafooter";
    case kBandFooter:
      return "footer";
    case kBandTail:
      return "tail";
    case kBandLastDataFooter:
      return "ldfooter";
    case kBandArea:
      return "area";
    default:
      return "none";
  }
}

void Dump(const CReportDefinition& def) {
  for (int i = 0; i < def.m_Items.GetCount(); ++i) {
    const CRepItem& item = *def.m_Items[i];
    const RECT r = item.GetRect();
    std::printf("item %d kind %ld type %ld rect %ld,%ld,%ld,%ld id %s\n", i, long(item.m_Kind),
                long(item.m_Type), long(r.left), long(r.top), long(r.right), long(r.bottom),
                Quoted(item.GetId()).c_str());
  }
  for (int b = 0; b < def.m_Bands.GetCount(); ++b) {
    const CBandInfo& band = *def.m_Bands[b];
    const CRepItem* marker = def.m_Items.GetAt(band.StartIndex);
    std::printf("band %d %s items %ld-%ld size %ldx%ld id %s\n", b,
                BandName(marker ? marker->m_Type : -1), long(band.StartIndex),
                long(band.m_EndIndex), long(band.m_Width), long(band.m_Height),
                Quoted(marker ? marker->GetId() : u"").c_str());
  }
  for (int r = 0; r < def.m_RepInfoArray.GetCount(); ++r) {
    const CRepInfo& region = *def.m_RepInfoArray[r];
    std::printf("region %d %s name %s range %ld-%ld master %s detail %s\n", r,
                region.m_ItemRegion ? "O" : "R", Quoted(region.m_Name).c_str(),
                long(region.m_Start), long(region.m_End), Quoted(region.MasterDataID).c_str(),
                Quoted(region.DetailDataID).c_str());
  }
}

// The value of --set as the property's type: true and false, whole numbers, else text.
plat::CComVariant SetValue(const std::string& text) {
  if (text == "true") return plat::CComVariant(true);
  if (text == "false") return plat::CComVariant(false);
  long number = 0;
  if (cli::ReadNumber(text.c_str(), LONG_MIN, LONG_MAX, &number))
    return plat::CComVariant(static_cast<LONG>(number));
  return plat::CComVariant(std::u16string_view(plat::utf8::ToUtf16(text)));
}

// Sets the report property; empty, or why it was not set in words.
std::string PutProperty(IDispatch* report, const std::string& name, const std::string& value) {
  std::u16string wide = plat::utf8::ToUtf16(name);
  LPOLESTR names[] = {wide.data()};
  DISPID id = 0;
  if (FAILED(report->GetIDsOfNames(IID_NULL, names, 1, 0, &id)))
    return "the report has no property " + name;
  plat::CComVariant v = SetValue(value);
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{&v, &named, 1, 1};
  const HRESULT hr =
      report->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
  if (SUCCEEDED(hr)) return {};
  if (hr == DISP_E_MEMBERNOTFOUND) return name + " is read-only (or not a property)";
  if (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW)
    return "the property " + name + " does not take a value of this type";
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(uint32_t(hr)));
  return "the property " + name + " refuses the value (" +
         (hr == E_INVALIDARG ? std::string("an invalid value") : std::string("error ") + code) +
         ")";
}

bool SplitPair(const char* arg, std::string* name, std::string* value) {
  const std::string text(arg);
  const size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  *name = text.substr(0, eq);
  *value = text.substr(eq + 1);
  return true;
}

// A dataset's load failure, with the dataset's own message when it has one (empty: the file
// held no columns). The dataset speaks the user's language (Korean under the Korean locale,
// else English), and so do the words around its message: one line, one language.
std::string LoadFailure(const std::string& id, const std::optional<std::string>& why) {
  const bool korean = plat::settings::SystemLocale() == 1042;
  std::string text = korean ? "데이터셋 " + id + "(으)로 불러오지 못했습니다"
                            : "the dataset " + id + " could not load it";
  if (why)
    text += ": " + (!why->empty() ? *why
                    : korean ? std::string("데이터셋이 들어 있지 않습니다(열이 없습니다)")
                             : std::string("it holds no dataset (no columns)"));
  return text;
}

// The report definition's file, named in the report's errors.
std::string g_definition;

// The data sources the run gives (--data ids) and names (--set DetailDataID, MasterDataID).
struct DataSources {
  std::vector<std::string> ids;
  std::string detail, master;

  bool Has(std::string_view id) const {
    for (const std::string& given : ids)
      if (support::EqualNoCaseAscii(given, id)) return true;
    return false;
  }
};

// The regions of the definition with the data sources they name themselves.
struct Region {
  const char* tag;  // "<R>" or "<O>"
  std::string detail, master;
};
std::vector<Region> Regions(const std::string& format) {
  std::vector<Region> regions;
  bool in_r = false;  // the attributes read belong to an <R> tag
  const CRepTagList tags(plat::utf8::ToUtf16(format));
  for (const CRepTagItem& record : tags.Records()) {
    if (record.kind == CRepTagItem::kOpen) {
      const bool r = support::EqualNoCaseAscii(record.name, u"R");
      in_r = r;
      if (r || support::EqualNoCaseAscii(record.name, u"O"))
        regions.push_back({r ? "<R>" : "<O>", {}, {}});
    } else if (record.kind == CRepTagItem::kAttribute && in_r && record.value) {
      if (support::EqualNoCaseAscii(record.name, u"detaildataid"))
        regions.back().detail = Utf8(*record.value);
      else if (support::EqualNoCaseAscii(record.name, u"masterdataid"))
        regions.back().master = Utf8(*record.value);
    }
  }
  return regions;
}

// Every data source the definition and the command line name, once each.
std::vector<std::string> NamedDataSources(const std::string& format, const DataSources& data) {
  DataSources named;
  for (const std::string* id : {&data.detail, &data.master})
    if (!id->empty() && !named.Has(*id)) named.ids.push_back(*id);
  for (const Region& region : Regions(format)) {
    for (const std::string* id : {&region.detail, &region.master})
      if (!id->empty() && !named.Has(*id)) named.ids.push_back(*id);
  }
  return named.ids;
}

// What the definition reads that the command line does not give, in words (empty when
// nothing is missing), and whether the report's own error says so already (a data source of
// the report's, which it looks for first), so that the words only add what to give. A region
// takes the report's DetailDataID and MasterDataID when it names no data source of its own
// (an <O> region never does), and one with neither cannot be read at all. The data sources
// are read only to lay the pages out (`layout`): the definition alone (--dump) needs their
// names, not their data.
struct Missing {
  std::string what;
  bool reported = false;
};
Missing MissingData(const std::string& format, const DataSources& data, bool layout) {
  for (const auto& [name, id] :
       {std::pair{"DetailDataID", &data.detail}, std::pair{"MasterDataID", &data.master}}) {
    if (layout && !id->empty() && !data.Has(*id))
      return {std::string(name) + " names the data source " + *id +
                  ", which no --data gives: give --data " + *id + "=FILE",
              true};
  }
  const std::vector<Region> regions = Regions(format);
  if (regions.empty() && data.detail.empty() && data.master.empty())
    return {"the report names no data source: give --set DetailDataID=ID", true};
  for (const Region& region : regions) {
    const std::string& detail = region.detail.empty() ? data.detail : region.detail;
    const std::string& master = region.master.empty() ? data.master : region.master;
    if (detail.empty() && master.empty())
      return {std::string("an ") + region.tag + " region" +
              (region.tag[1] == 'R' ? " without detaildataid" : "") +
              " reads the report's DetailDataID, which names no data source: give --set "
              "DetailDataID=ID"};
    for (const std::string* id : {&detail, &master}) {
      if (layout && !id->empty() && !data.Has(*id))
        return {std::string("an ") + region.tag + " region reads the data source " + *id +
                ": give --data " + *id + "=FILE"};
    }
  }
  return {};
}

// Why the file cannot be written where it is named (its folder missing, not a folder, or
// closed to this user); empty when it can be tried. A device or pipe is written in place.
std::string OutputFolderProblem(const std::string& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return {};
  const size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : file.substr(0, slash);
  if (::stat(folder.c_str(), &st) != 0) return folder + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return folder + ": " + std::strerror(errno);
  return {};
}

// A picture's name for the user: its source as the definition writes it, with the path (or
// URL) it was read from when that differs and the cause does not name it already.
std::string PictureName(const CLuReportU::ImageFailure& failure) {
  std::u16string where = failure.url;
  if (std::optional<std::string> path = plat::web::FileUrlPath(failure.url))
    where = plat::utf8::ToUtf16(*path);
  if (where == failure.source || failure.cause.find(where) != std::u16string::npos)
    return Utf8(failure.source);
  return Utf8(failure.source) + " (" + Utf8(where) + ")";
}

// Reports the control's last error when it has one: true when it had. A picture that brought
// no bytes is named with its path and its cause; another error prints its message, with the
// detail that follows it on the same line.
bool ReportFailed(CLuReportU* report) {
  LONG code = 0;
  report->get_ErrorCode(&code);
  if (code == 0) return false;
  const std::string where = g_definition.empty() ? "" : "[" + g_definition + "] ";
  if (code == kErrImageMissing && !report->ImageFailures().empty()) {
    for (const CLuReportU::ImageFailure& failure : report->ImageFailures())
      std::fprintf(stderr, "plexo-report: %sthe picture %s cannot be read: %s\n", where.c_str(),
                   PictureName(failure).c_str(), Utf8(failure.cause).c_str());
    return true;
  }
  plat::CComBSTR msg;
  report->get_ErrorMsg(&msg);
  // The message's lines: the first is the message, the others its detail.
  std::vector<std::string> lines;
  std::istringstream in(Utf8(msg.view()));
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  std::string text = lines.empty() ? std::string("error ") + std::to_string(code) : lines[0];
  for (size_t i = 1; i < lines.size(); ++i) text += (i == 1 ? " (" : "; ") + lines[i];
  if (lines.size() > 1) text += ')';
  std::fprintf(stderr, "plexo-report: %s%s\n", where.c_str(), text.c_str());
  return true;
}

// The pagination fetches the pictures its pages name, as every output does: they are read
// before the run goes on (one that does not come in time is stopped when the run ends).
void WaitForPictures(CLuReportU* report, plat::MessageLoop& loop) {
  loop.PumpUntil([&] { return !report->Busy(); }, kImportLimit);
}

// Lays the report out and prints each page's start: number, row, status, phase.
int Pages(CLuReportU* report, plat::MessageLoop& loop) {
  LONG count = 0;
  report->get_TotalPage(&count);
  if (ReportFailed(report)) return 1;
  WaitForPictures(report, loop);
  const CQuarnRep* renderer = report->Renderer();
  if (!renderer) return 1;
  const CPageState& s = renderer->MeasureState();
  for (LONG p = 0; p < count && p < static_cast<LONG>(s.saved_rows.size()); ++p) {
    const size_t i = static_cast<size_t>(p);
    std::printf("%ld %ld %ld %ld\n", long(p + 1), long(s.saved_rows[i]), long(s.saved_status[i]),
                long(s.saved_phase[i]));
  }
  return 0;
}

// Prints TotalPage.
int Total(CLuReportU* report, plat::MessageLoop& loop) {
  LONG count = 0;
  report->get_TotalPage(&count);
  if (ReportFailed(report)) return 1;
  WaitForPictures(report, loop);
  std::printf("%ld\n", long(count));
  return 0;
}

// The folder of the pictures: an existing one, or one made now.
bool EnsureFolder(const std::string& dir) {
  struct stat st {};
  if (stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    std::fprintf(stderr, "plexo-report: %s is not a folder\n", dir.c_str());
    return false;
  }
  if (mkdir(dir.c_str(), 0777) == 0) return true;
  std::fprintf(stderr, "plexo-report: cannot make the folder %s: %s\n", dir.c_str(),
               std::strerror(errno));
  return false;
}

// The page number N of a file name "page-N.png" as this program writes it (N from 1, no
// leading zero); 0 for any other name.
long PageFileNumber(std::string_view name) {
  constexpr std::string_view kHead = "page-", kTail = ".png";
  if (name.size() <= kHead.size() + kTail.size() || name.substr(0, kHead.size()) != kHead ||
      name.substr(name.size() - kTail.size()) != kTail)
    return 0;
  const std::string digits(name.substr(kHead.size(), name.size() - kHead.size() - kTail.size()));
  long n = 0;
  if (digits[0] == '0' || !std::isdigit(static_cast<unsigned char>(digits[0])) ||
      !cli::ReadNumber(digits.c_str(), 1, LONG_MAX, &n))
    return 0;
  return n;
}

// The pages of an earlier, longer run in the folder go with this run's: a folder of pages
// is the report's pages. Removes DIR/page-N.png (regular files) for N past `count` and says
// which; 1 when one cannot be removed.
int RemoveLaterPages(const std::string& dir, LONG count) {
  std::vector<long> later;
  if (DIR* folder = ::opendir(dir.c_str())) {
    while (const dirent* entry = ::readdir(folder)) {
      const long n = PageFileNumber(entry->d_name);
      struct stat st {};
      if (n > count && ::lstat((dir + "/" + entry->d_name).c_str(), &st) == 0 &&
          S_ISREG(st.st_mode))
        later.push_back(n);
    }
    ::closedir(folder);
  }
  std::sort(later.begin(), later.end());
  int status = 0;
  std::vector<long> gone;
  for (long n : later) {
    const std::string path = dir + "/page-" + std::to_string(n) + ".png";
    if (::unlink(path.c_str()) != 0) {
      std::fprintf(stderr, "plexo-report: %s: left from an earlier run and cannot be removed: %s\n",
                   path.c_str(), std::strerror(errno));
      status = 1;
      continue;
    }
    gone.push_back(n);
  }
  // Named in runs of three or more: "page-3.png to page-9.png, page-12.png, page-13.png".
  std::string removed;
  for (size_t i = 0; i < gone.size();) {
    size_t j = i;
    while (j + 1 < gone.size() && gone[j + 1] == gone[j] + 1) ++j;
    removed += (removed.empty() ? "" : ", ") + ("page-" + std::to_string(gone[i]) + ".png");
    if (j > i + 1) {
      removed += " to page-" + std::to_string(gone[j]) + ".png";
      i = j + 1;
    } else {
      ++i;
    }
  }
  if (!removed.empty())
    std::fprintf(stderr,
                 "plexo-report: [%s] removed %s, left from an earlier run of more pages than "
                 "this one's %ld\n",
                 dir.c_str(), removed.c_str(), long(count));
  return status;
}

// Lays the report out and draws each page on the raster backend at 96 dpi (0.1 mm is
// 96 / 254 pixels) into DIR/page-N.png.
int Pictures(CLuReportU* report, const std::string& dir, plat::MessageLoop& loop) {
  if (!EnsureFolder(dir)) return 1;
  LONG count = 0;
  report->get_TotalPage(&count);
  if (ReportFailed(report)) return 1;
  CQuarnRep* renderer = report->Renderer();
  if (!renderer || count < 1) {
    std::fprintf(stderr, "plexo-report: the report has no pages\n");
    return 1;
  }
  // The pages show the pictures they name: TotalPage fetches them.
  if (!loop.PumpUntil([&] { return !report->Busy(); }, kImportLimit)) {
    std::fprintf(stderr, "plexo-report: the pictures did not arrive in time\n");
    return 1;
  }
  LONG width = 0, height = 0;
  report->Definition().m_Main.GetPaperSize(&width, &height);
  const int px = static_cast<int>(std::lround(std::labs(width) * 96 / 254.0));
  const int py = static_cast<int>(std::lround(std::labs(height) * 96 / 254.0));
  VARIANT_BOOL transparent = VARIANT_FALSE;
  report->get_Transparent(&transparent);
  for (LONG p = 0; p < count; ++p) {
    plat::gdi::Surface surface(px, py, plat::gdi::Backend::kRaster);
    HDC dc = surface.CreateDC();
    SetMapMode(dc, MM_LOMETRIC);
    SetBkMode(dc, transparent != VARIANT_FALSE ? TRANSPARENT : OPAQUE);
    CPageState state = renderer->DrawState();
    renderer->RestorePageState(p, state);
    bool last = false;
    const HRESULT drawn = renderer->DrawPage(dc, &last, state);
    DeleteDC(dc);
    if (ReportFailed(report)) return 1;
    if (FAILED(drawn)) {
      std::fprintf(stderr, "plexo-report: page %ld could not be drawn\n", long(p + 1));
      return 1;
    }
    const std::string path = dir + "/page-" + std::to_string(p + 1) + ".png";
    std::string error;
    if (!surface.SavePng(path, &error)) {
      std::fprintf(stderr, "plexo-report: %s: %s\n", path.c_str(), error.c_str());
      return 1;
    }
  }
  return RemoveLaterPages(dir, count);
}

// Prints the report as one print job written to `file`.
int PrintToFile(CLuReportU* report, const std::string& file, plat::MessageLoop& loop) {
  if (const std::string problem = OutputFolderProblem(file); !problem.empty()) {
    std::fprintf(stderr, "plexo-report: [%s] the print job cannot be written: %s\n", file.c_str(),
                 problem.c_str());
    return 1;
  }
  plat::print::SetNextJobFile(file);
  const std::string before = plat::print::LastJobFile();
  report->Print();
  // The job prints once the report's pictures have arrived.
  loop.PumpUntil([&] { return report->PendingOutput() == CLuReportU::Output::kNone; },
                 kImportLimit);
  plat::print::SetNextJobFile({});
  // A picture the pages fetched is an input too: the job was refused for that.
  if (plat::IsNotedInput(file)) {
    std::fprintf(stderr, "plexo-report: [%s] The output is an input\n", file.c_str());
    return 1;
  }
  if (ReportFailed(report)) return 1;
  if (plat::print::LastJobFile() != file || before == file) {
    std::fprintf(stderr, "plexo-report: nothing was printed\n");
    return 1;
  }
  return 0;
}

// Saves the pages as picture files with the SaveToFileENV text, at once (no dialog input).
int SaveFiles(CLuReportU* report, const std::string& env, plat::MessageLoop& loop) {
  report->put_SaveToFileENV(plat::CComBSTR(plat::utf8::ToUtf16(env)));
  // A dialog that did not start or stopped with a question left open is closed as a user
  // would: nobody is there to answer it.
  plat::win::SetIdleHandler([report] {
    const CSaveToFileDlg& dialog = report->SaveDialog();
    if (!dialog.Window() || dialog.Running()) return false;
    PostMessageW(dialog.Window(), WM_COMMAND, MAKEWPARAM(kSaveIdClose, BN_CLICKED), 0);
    return true;
  });
  report->SaveToFile(VARIANT_TRUE);
  // The dialog shows once the pages' pictures have arrived.
  loop.PumpUntil([&] { return report->PendingOutput() == CLuReportU::Output::kNone; },
                 kImportLimit);
  plat::win::SetIdleHandler(nullptr);
  if (ReportFailed(report)) return 1;
  const CSaveResult& result = report->SaveDialog().LastResult();
  for (const std::string& file : result.files) std::printf("%s\n", file.c_str());
  if (!result.errors.empty() || result.files.empty()) {
    if (result.files.empty() && !result.refused.empty())
      std::fprintf(stderr,
                   "plexo-report: nothing was saved: %s, and the Save As box was not "
                   "answered\n",
                   result.refused.c_str());
    else if (result.files.empty())
      std::fprintf(stderr, "plexo-report: nothing was saved\n");
    return 1;
  }
  return 0;
}

// Writes GetBuffer's RTF document to the file.
int WriteRtf(CLuReportU* report, const std::string& file) {
  LONG size = 0;
  LPSTR text = nullptr;
  const HRESULT hr = report->GetBuffer(&size, &text);
  if (ReportFailed(report)) {
    if (text) CoTaskMemFree(text);
    return 1;
  }
  if (FAILED(hr) || !text) {
    std::fprintf(stderr, "plexo-report: the RTF document could not be made\n");
    return 1;
  }
  std::string error;
  const bool written =
      plat::WriteOutput(file, std::string_view(text, static_cast<size_t>(size)), &error);
  CoTaskMemFree(text);
  if (!written) {
    std::fprintf(stderr, "plexo-report: %s: %s\n", file.c_str(), error.c_str());
    return 1;
  }
  return 0;
}

// The painted window as far as it lies on the screen's work area (a maximized window's frame
// lies beyond it), written to FILE as PNG.
bool SavePictureOnScreen(HWND window, const std::string& file, std::string* error) {
  plat::gdi::Surface* source = plat::win::WindowSurface(window);
  if (!source) return false;
  RECT place, area, shown;
  GetWindowRect(window, &place);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  if (!IntersectRect(&shown, &place, &area)) return false;
  plat::gdi::Surface picture(shown.right - shown.left, shown.bottom - shown.top,
                             plat::gdi::Backend::kRaster);
  HDC to = picture.CreateDC();
  HDC from = source->CreateDC();
  BitBlt(to, 0, 0, picture.Width(), picture.Height(), from, shown.left - place.left,
         shown.top - place.top, SRCCOPY);
  ReleaseDC(nullptr, from);
  ReleaseDC(nullptr, to);
  return picture.SavePng(file, error);
}

// Opens the preview, goes to the page, paints the dialog into FILE as PNG, then closes it.
int PreviewPicture(CLuReportU* report, const std::string& file, long page,
                   plat::MessageLoop& loop) {
  std::string error;
  bool painted = false, shown = false;
  LONG pages = 0;  // the report's page count when the page asked for is not one of them
  int step = 0;
  // Once the dialog is up and idle: the page typed, then the picture, then Exit.
  plat::win::SetIdleHandler([&] {
    HWND dialog = report->PreviewDialog().Window();
    if (!dialog) return false;
    shown = true;
    switch (step++) {
      case 0: {
        const std::string n = std::to_string(page);
        HWND edit = GetDlgItem(dialog, kPreviewIdPage);
        SetWindowTextW(edit, std::u16string(n.begin(), n.end()).c_str());
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kPreviewIdPage, EN_UPDATE),
                     reinterpret_cast<LPARAM>(edit));
        return true;
      }
      case 1:
        // A page past the last leaves the dialog on the page it showed: nothing is drawn.
        if (report->PreviewDialog().CurrentPage() != page) {
          pages = report->Renderer() ? report->Renderer()->PageCount() : 0;
          return true;
        }
        plat::win::PaintWindowTree(dialog);
        painted = SavePictureOnScreen(dialog, file, &error);
        return true;
      default:
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(kPreviewIdExit, BN_CLICKED), 0);
        return true;
    }
  });
  report->Preview();
  // The preview opens once the pages' pictures have arrived.
  loop.PumpUntil([&] { return report->PendingOutput() == CLuReportU::Output::kNone; },
                 kImportLimit);
  plat::win::SetIdleHandler(nullptr);
  if (ReportFailed(report)) return 1;
  if (!shown) {
    std::fprintf(stderr, "plexo-report: the preview did not open\n");
    return 1;
  }
  if (pages > 0) {
    std::fprintf(stderr, "plexo-report: --page %ld: the report has %ld page%s\n", page, long(pages),
                 pages == 1 ? "" : "s");
    return 1;
  }
  if (!painted) {
    std::fprintf(stderr, "plexo-report: %s: %s\n", file.c_str(),
                 error.empty() ? "the preview has no picture" : error.c_str());
    return 1;
  }
  return 0;
}

// Prints the expression's value at the 1-based detail row (0: none) with its type.
int Evaluate(CLuReportU* report, const std::string& text, long row) {
  CRepInfo& main = report->Definition().m_Main;
  main.BindDataSets();
  const CRepExpr expr(plat::utf8::ToUtf16(text));
  // The report shows "Error" for a field that does not compile; asked for on its own, it is
  // an error.
  if (expr.Compile() < 0) {
    std::fprintf(stderr, "plexo-report: --eval: the expression %s does not compile\n",
                 Quoted(plat::utf8::ToUtf16(text)).c_str());
    return 1;
  }
  CRepVariant value;
  expr.Evaluate(main.m_pDetailData.get(), main.m_pMasterData.get(), static_cast<LONG>(row - 1), 0,
                &value);
  const char* type = value.vt == VT_I4     ? "I4"
                     : value.vt == VT_R8   ? "R8"
                     : value.vt == VT_I8   ? "I8"
                     : value.vt == VT_BSTR ? "BSTR"
                                           : nullptr;
  std::u16string shown;
  if (value.vt == VT_EMPTY) {
    std::puts("EMPTY");
  } else if (type && RepToText(value, &shown)) {
    std::printf("%s %s\n", Utf8(shown).c_str(), type);
  } else {
    std::printf("VT%d\n", value.vt);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  cli::FollowUserLocale();
  static const option kOptions[] = {{"data", required_argument, nullptr, 'd'},
                                    {"set", required_argument, nullptr, 's'},
                                    {"dump", no_argument, nullptr, 'D'},
                                    {"eval", required_argument, nullptr, 'e'},
                                    {"row", required_argument, nullptr, 'r'},
                                    {"pages", no_argument, nullptr, 'p'},
                                    {"png", required_argument, nullptr, 'P'},
                                    {"pdf", required_argument, nullptr, 'F'},
                                    {"save", required_argument, nullptr, 'S'},
                                    {"total", no_argument, nullptr, 't'},
                                    {"rtf", required_argument, nullptr, 'R'},
                                    {"preview", required_argument, nullptr, 'W'},
                                    {"page", required_argument, nullptr, 'N'},
                                    {"zoom", required_argument, nullptr, 'Z'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, 'V'},
                                    {nullptr, 0, nullptr, 0}};
  std::vector<std::pair<std::string, std::string>> data, sets;
  bool dump = false;
  bool pages = false;
  bool total = false;
  std::optional<std::string> eval;
  std::optional<std::string> png;
  std::optional<std::string> pdf;
  std::optional<std::string> save;
  std::optional<std::string> rtf;
  std::optional<std::string> preview;
  long preview_page = 1;
  std::optional<long> zoom;
  long row = 0;
  int c;
  while ((c = getopt_long(argc, argv, ":hV", kOptions, nullptr)) != -1) {
    std::string name, value;
    switch (c) {
      case 'd':
        if (!SplitPair(optarg, &name, &value))
          return cli::UsageError(kProgram, "--data wants ID=FILE");
        data.emplace_back(name, value);
        break;
      case 's':
        if (!SplitPair(optarg, &name, &value))
          return cli::UsageError(kProgram, "--set wants NAME=VALUE");
        sets.emplace_back(name, value);
        break;
      case 'D':
        dump = true;
        break;
      case 'e':
        eval = optarg;
        break;
      case 'p':
        pages = true;
        break;
      case 't':
        total = true;
        break;
      case 'P':
        png = optarg;
        break;
      case 'F':
        pdf = optarg;
        break;
      case 'S':
        save = optarg;
        break;
      case 'R':
        rtf = optarg;
        break;
      case 'W':
        preview = optarg;
        break;
      case 'N':
        if (!cli::ReadNumber(optarg, 1, LONG_MAX, &preview_page))
          return cli::UsageError(kProgram, "--page wants a page number from 1");
        break;
      case 'Z': {
        long z = 0;
        if (!cli::ReadNumber(optarg, 0, 400, &z))
          return cli::UsageError(kProgram, "--zoom wants a percentage from 0 to 400");
        zoom = z;
        break;
      }
      case 'r':
        if (!cli::ReadNumber(optarg, 1, LONG_MAX, &row))
          return cli::UsageError(kProgram, "--row wants a row number from 1");
        break;
      default:
        return cli::OtherOption(kProgram, c, argv);
    }
  }
  // The outputs asked for, by option name: one is needed, and one only.
  std::vector<std::string> outputs;
  for (const auto& [given, name] :
       {std::pair{dump, "--dump"}, std::pair{pages, "--pages"}, std::pair{total, "--total"},
        std::pair{png.has_value(), "--png"}, std::pair{pdf.has_value(), "--pdf"},
        std::pair{save.has_value(), "--save"}, std::pair{rtf.has_value(), "--rtf"},
        std::pair{preview.has_value(), "--preview"}, std::pair{eval.has_value(), "--eval"}}) {
    if (given) outputs.push_back(name);
  }
  if (outputs.size() != 1) {
    constexpr const char* kOutputs =
        "--dump, --pages, --total, --png, --pdf, --save, --rtf, --preview and --eval";
    if (outputs.empty()) return cli::UsageError(kProgram, std::string("give one of ") + kOutputs);
    std::string given;
    for (size_t i = 0; i < outputs.size(); ++i)
      given += (i == 0 ? "" : i + 1 == outputs.size() ? " and " : ", ") + outputs[i];
    return cli::UsageError(kProgram,
                           given + " were given: a run makes one output, one of " + kOutputs);
  }
  const bool needs_format = dump || pages || total || png || pdf || save || rtf || preview;
  if (optind + 1 < argc || (needs_format && optind + 1 != argc))
    return cli::UsageError(kProgram,
                           needs_format ? "one FORMAT_FILE is needed" : "too many arguments");
  // No output replaces a file the run reads: the definition, the data files, the pictures.
  plat::RecordInputFiles();
  std::string format;
  if (optind < argc) {
    const std::string path = argv[optind];
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      std::fprintf(stderr, "plexo-report: [%s] a folder, not a report definition\n", path.c_str());
      return 1;
    }
    if (!ReadFile(path, &format)) {
      std::fprintf(stderr, "plexo-report: [%s] cannot read the report definition: %s\n",
                   path.c_str(), std::strerror(errno));
      return 1;
    }
    plat::NoteInputPath(path);
    g_definition = path;
  }

  RegisterLuDataSetU();
  RegisterLuReportU();
  plat::MessageLoop loop;
  plat::web::Document page;
  std::string html;
  DataSources given;
  for (const auto& [id, file] : data) given.ids.push_back(id);
  for (const auto& [name, value] : sets) {
    if (support::EqualNoCaseAscii(name, "DetailDataID")) given.detail = value;
    if (support::EqualNoCaseAscii(name, "MasterDataID")) given.master = value;
  }
  for (const auto& [id, file] : data)
    html += "<object id=\"" + HtmlAttr(id) + "\" classid=\"Data.LuDataSetU.1\"></object>";
  // The definition alone reads no data: a data source it names that no --data gives is an
  // empty dataset, so that the definition binds to it.
  if (dump) {
    for (const std::string& id : NamedDataSources(format, given))
      if (!given.Has(id))
        html += "<object id=\"" + HtmlAttr(id) + "\" classid=\"Data.LuDataSetU.1\"></object>";
  }
  html += "<object id=\"plexo-report\" classid=\"Report.LuReportU.1\"></object>";
  plat::web::ParsePageInto(html, "utf-8", &page);
  // The page stands where the definition is: the pictures it names by a relative path are
  // read from beside it, as a page's relative URLs resolve against the page.
  if (!g_definition.empty()) {
    if (char* real = realpath(g_definition.c_str(), nullptr)) {
      page.SetUrl(plat::utf8::ToUtf16(plat::web::FileUrl(real)));
      std::free(real);
    }
  }
  plat::web::PageBuildReport built;
  plat::web::CreatePageObjects(&page, 65001, &built);
  int status = 0;
  for (const auto& [id, file] : data) {
    char* real = realpath(file.c_str(), nullptr);
    struct stat st {};
    if (!real || ::stat(real, &st) != 0 || !S_ISREG(st.st_mode)) {
      std::fprintf(stderr, "plexo-report: [%s] cannot read the data of %s: %s\n", file.c_str(),
                   id.c_str(), real ? "not a file" : std::strerror(errno));
      std::free(real);
      status = 1;
      break;
    }
    // As a URL: the page's URL is the definition's, and a path would resolve against it.
    const std::u16string path = plat::utf8::ToUtf16(plat::web::FileUrl(real));
    std::free(real);
    plat::CComPtr<IDataSetU> ds =
        plat::ComQuery<IDataSetU>(page.GetElementById(plat::utf8::ToUtf16(id))->Object());
    auto* control = static_cast<CLuDataSetU*>(ds.get());
    LONG rows = -1;
    if (!control || FAILED(ds->ImportXML(plat::CComBSTR(path), plat::CComBSTR(u""), 0)) ||
        !loop.PumpUntil([&] { return !control->Importing(); }, kImportLimit) ||
        FAILED(ds->get_CountRow(&rows))) {
      std::fprintf(stderr, "plexo-report: [%s] %s\n", file.c_str(),
                   LoadFailure(id, std::nullopt).c_str());
      status = 1;
      break;
    }
    // A file the import could not read is a failure, not an empty dataset to lay out.
    LONG code = 0, columns = 0;
    ds->get_ErrorCode(&code);
    ds->get_CountColumn(&columns);
    if (code != 0 || columns == 0) {
      plat::CComBSTR message;
      ds->get_ErrorMsg(&message);
      std::string why = code != 0 ? Utf8(message.view()) : std::string();
      for (char& ch : why) {
        if (ch == '\n' || ch == '\r') ch = ' ';
      }
      std::fprintf(stderr, "plexo-report: [%s] %s\n", file.c_str(), LoadFailure(id, why).c_str());
      status = 1;
      break;
    }
  }
  for (const std::optional<std::string>* out : {&pdf, &rtf, &preview}) {
    if (status == 0 && *out && plat::IsNotedInput(**out)) {
      std::fprintf(stderr, "plexo-report: [%s] The output is an input\n", (*out)->c_str());
      status = 1;
    }
  }
  if (status == 0) {
    plat::CComPtr<IReportU> report =
        plat::ComQuery<IReportU>(page.GetElementById(u"plexo-report")->Object());
    auto* control = static_cast<CLuReportU*>(report.get());
    for (const auto& [name, value] : sets) {
      if (const std::string why = PutProperty(report.get(), name, value); !why.empty()) {
        std::fprintf(stderr, "plexo-report: cannot set %s to %s: %s\n", name.c_str(), value.c_str(),
                     why.c_str());
        status = 1;
        break;
      }
    }
    // What the command line lacks is said before the report runs, unless the report's own
    // error says it (then what to give follows that error).
    Missing missing;
    if (status == 0 && needs_format) {
      missing = MissingData(format, given, !dump);
      if (!missing.what.empty() && !missing.reported) {
        std::fprintf(stderr, "plexo-report: [%s] %s\n", g_definition.c_str(), missing.what.c_str());
        status = 1;
      }
    }
    if (status == 0 && (needs_format || !format.empty())) {
      report->put_Format(plat::CComBSTR(plat::utf8::ToUtf16(format)));
      LONG code = 0;
      control->get_ErrorCode(&code);
      if (code != 0) {
        // A data source named that no --data gives is said once, with what to give.
        if (!(missing.reported && code == kErrDataSetMissing)) ReportFailed(control);
        if (!missing.what.empty())
          std::fprintf(stderr, "plexo-report: [%s] %s\n", g_definition.c_str(),
                       missing.what.c_str());
        status = 1;
      }
    }
    if (status == 0 && dump) Dump(control->Definition());
    if (status == 0 && eval) status = Evaluate(control, *eval, row);
    if (status == 0 && pages) status = Pages(control, loop);
    if (status == 0 && total) status = Total(control, loop);
    if (status == 0 && png) status = Pictures(control, *png, loop);
    if (status == 0 && pdf) status = PrintToFile(control, *pdf, loop);
    if (status == 0 && save) status = SaveFiles(control, *save, loop);
    if (status == 0 && rtf) status = WriteRtf(control, *rtf);
    if (status == 0 && preview) {
      if (zoom) report->put_PreviewZoom(static_cast<LONG>(*zoom));
      status = PreviewPicture(control, *preview, preview_page, loop);
    }
  }
  plat::web::ClosePage(&page);
  // The downloads the report let go of end, or are stopped, before the program does: their
  // threads read the settings and the journal of inputs, which the exit takes down.
  return cli::EndDownloads("plexo-report", status);
}
