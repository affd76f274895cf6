// The main renderer's data access, values and aggregates, and its pagination: the page walk
// with its fit rules, the detail section with band selection, RecCount and page skips, null
// records, re-entry by page and the print iteration.
#include "report/engine/quarn_rep.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/split.h"
#include "common/wide_string.h"
#include "platform/com/bstr.h"
#include "report/engine/quarn_sub_rep.h"
#include "report/engine/report_definition.h"
#include "support/ascii.h"

using plat::CComBSTR;

namespace {

// How many pages a pagination may count; a report beyond it is refused as endless.
constexpr LONG kMaxPages = 1000000;

LONG IndexOf(IDataSetU* ds, std::u16string_view name) {
  LONG v = 0;
  if (!ds || FAILED(ds->get_ColumnIndex(CComBSTR(name), &v))) return 0;
  return v;
}

// get_ColumnType of a text column.
constexpr LONG kTextColumnType = 1;

std::u16string_view Trim(std::u16string_view t) {
  size_t b = 0, e = t.size();
  while (b < e && (t[b] == u' ' || t[b] == u'\t')) ++b;
  while (e > b && (t[e - 1] == u' ' || t[e - 1] == u'\t')) --e;
  return t.substr(b, e - b);
}

std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Groups the digits of an integer part with "," every three from the right.
std::u16string Group(std::u16string_view digits) {
  std::u16string out;
  size_t start = 0;
  if (!digits.empty() && digits[0] == u'-') {
    out.push_back(u'-');
    start = 1;
  }
  const size_t n = digits.size();
  for (size_t i = start; i < n; ++i) {
    if (i > start && (n - i) % 3 == 0) out.push_back(u',');
    out.push_back(digits[i]);
  }
  return out;
}

}  // namespace

int CRepImageList::Add(std::u16string_view url) {
  for (size_t i = 0; i < urls_.size(); ++i)
    if (urls_[i] == url) return static_cast<int>(i);
  urls_.emplace_back(url);
  return GetCount() - 1;
}

int CRepImageList::Find(std::u16string_view url) const {
  for (size_t i = 0; i < urls_.size(); ++i)
    if (urls_[i] == url) return static_cast<int>(i);
  return -1;
}

void CRepImageList::SetData(int i, std::vector<uint8_t> bytes) {
  if (i < 0 || i >= GetCount()) return;
  data_.resize(urls_.size());
  data_[static_cast<size_t>(i)] = std::move(bytes);
}

void CRepImageList::Append(int i, const uint8_t* bytes, size_t n) {
  if (i < 0 || i >= GetCount()) return;
  data_.resize(urls_.size());
  state_.resize(urls_.size());
  auto& data = data_[static_cast<size_t>(i)];
  if (!data) data.emplace();
  data->insert(data->end(), bytes, bytes + n);
  if (state_[static_cast<size_t>(i)] == 0) state_[static_cast<size_t>(i)] = 1;
}

int CRepImageList::GetState(int i) const {
  if (i < 0 || static_cast<size_t>(i) >= state_.size()) return 0;
  return state_[static_cast<size_t>(i)];
}

void CRepImageList::Complete(int i) {
  if (i < 0 || i >= GetCount()) return;
  state_.resize(urls_.size());
  state_[static_cast<size_t>(i)] = 2;
}

const std::vector<uint8_t>* CRepImageList::GetData(int i) const {
  if (i < 0 || static_cast<size_t>(i) >= data_.size() || !data_[static_cast<size_t>(i)])
    return nullptr;
  return &*data_[static_cast<size_t>(i)];
}

HRESULT CQuarnRepBase::DrawPage(HDC, bool*, CPageState&) { return E_FAIL; }

CQuarnRep::CQuarnRep(const CRepInfo& settings, const CItemArray<CRepItem>& items,
                     const CItemArray<CBandInfo>& bands, CItemArray<CRepInfo>& regions,
                     CRepImageList* images, const CRepOutputOptions& options)
    : settings_(settings),
      items_(items),
      bands_(bands),
      regions_(regions),
      images_(images),
      options_(options),
      owner_(settings.m_pOwner),
      band_flags_(settings.m_BandFlags) {
  const size_t supp = static_cast<size_t>(settings_.m_SuppColumns.GetCount());
  if (supp > 0) {
    suppress_ = true;
    measure_.previous.resize(supp);
    draw_.previous.resize(supp);
  }
  draw_.drawing = 1;
  SetTextOptions(owner_ ? owner_->PageCodePage() : 0, options.enable_font_face);
}

// ---- Data ----

int CQuarnRep::PrepareData(LONG outline) {
  outline_ = outline;
  page_count_ = 0;
  // Bands are looked at again for the data and definition this preparation starts from.
  default_band_ = kBandUnknown;
  selected_.clear();
  band_images_.clear();
  IDataSetU* d = settings_.m_pDetailData.get();
  if (d) {
    d->get_CountRow(&row_count_);
    band_column_ = IndexOf(d, settings_.m_BandColumn);
    if (band_column_ < 0) band_column_ = -1;
    if (suppress_ && !ResolveSuppressColumns()) {
      if (owner_) owner_->ReportError(kErrSuppressColumn, std::nullopt);
      suppress_ = false;
    }
  } else {
    row_count_ = 1;
  }
  measure_.row = 1;
  if (!sub_) {
    for (int r = 0; r < regions_.GetCount(); ++r) {
      CQuarnSubRep* sub = regions_[r]->SubRep();
      if (sub && !sub->PrepareData(outline, images_, options_)) return 0;
    }
  }
  return 1;
}

int CQuarnRep::ResolveSuppressColumns() {
  supp_reads_.clear();
  IDataSetU* d = settings_.m_pDetailData.get();
  const int n = settings_.m_SuppColumns.GetCount();
  for (int i = 0; i < kMaxSuppColumns; ++i) {
    LONG index = -1;
    if (i < n) {
      const LPWSTR name = settings_.m_SuppColumns[i];
      index = IndexOf(d, name ? std::u16string_view(name) : u"");
      if (index < 1) return 0;
    }
    measure_.supp_index[static_cast<size_t>(i)] = draw_.supp_index[static_cast<size_t>(i)] = index;
  }
  return 1;
}

std::u16string CQuarnRep::FormatNumber(double v, LONG d) {
  bool automatic = false;
  if ((static_cast<ULONG>(d) & kDecAutoFlag) == kDecAutoFlag) {
    automatic = true;
    d = static_cast<LONG>(static_cast<ULONG>(d) & 0x8000FFFFu);
  }
  if (d < 0) {
    // Six decimals, no grouping; the text is as long as the value needs.
    const int n = std::snprintf(nullptr, 0, "%lf", v);
    std::string text(static_cast<size_t>(std::max(n, 0)) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%lf", v);
    text.resize(static_cast<size_t>(std::max(n, 0)));
    return Widen(text);
  }
  d = std::min<LONG>(d, 300);
  const int n = std::snprintf(nullptr, 0, "%.*lf", static_cast<int>(d + 1), v);
  if (n <= 0) return {};
  std::string printed(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(printed.data(), printed.size(), "%.*lf", static_cast<int>(d + 1), v);
  printed.resize(static_cast<size_t>(n));
  const size_t point = printed.find('.');
  std::u16string fraction;
  if (d > 0 && point != std::string::npos) {
    // The extra printed digit is cut off, not rounded again.
    fraction = Widen(printed.substr(point, static_cast<size_t>(d) + 1));
    while (fraction.size() < static_cast<size_t>(d) + 1) fraction.push_back(u'0');
    if (automatic) {
      while (!fraction.empty() && fraction.back() == u'0') fraction.pop_back();
      if (fraction == u".") fraction.clear();
    }
  }
  const std::u16string integer = Widen(printed.substr(0, point));
  return (integer.empty() ? std::u16string(u"0") : Group(integer)) + fraction;
}

std::u16string CQuarnRep::FormatInt64(LONGLONG value) {
  return Group(Widen(std::to_string(value)));
}

std::u16string CQuarnRep::ApplyMask(std::u16string_view source, std::u16string_view mask) {
  if (mask.empty()) return std::u16string(source);
  if (source.empty()) return {};
  std::u16string out;
  size_t next = 0;
  for (char16_t c : mask) {
    if (c == u'_' || c == u' ') {
      out.push_back(u' ');
    } else if (c == u'@' || c == u'X') {
      out.push_back(next < source.size() ? source[next++] : u' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::optional<std::u16string> CQuarnRep::ValueText(IDataSetU* ds, LONG row, LONG column,
                                                   std::u16string_view mask, LONG decimals) {
  LONG type = 0;
  if (FAILED(ds->get_ColumnType(column, &type))) return u" ";
  switch (type) {
    case 2: {
      plat::CComVariant v;
      if (FAILED(ds->get_ColumnValue(row, column, &v))) return std::nullopt;
      if (v.vt == VT_EMPTY) return u"";
      if (FAILED(VariantChangeType(&v, &v, 0, VT_I4))) return std::nullopt;
      return FormatNumber(v.lVal, 0);
    }
    case 9: {
      plat::CComVariant v;
      if (FAILED(ds->get_ColumnValue(row, column, &v))) return std::nullopt;
      if (v.vt != VT_I8) return u"";
      return FormatInt64(v.llVal);
    }
    case 3: {
      plat::CComVariant v;
      LONG dec = 0;
      if (FAILED(ds->get_ColumnValue(row, column, &v)) || FAILED(ds->get_ColumnDec(column, &dec)))
        return u"XXXX";
      if (v.vt == VT_EMPTY) return u"";
      if (FAILED(VariantChangeType(&v, &v, 0, VT_R8))) return u"XXXX";
      return FormatNumber(v.dblVal, decimals >= 0 ? decimals : dec);
    }
    default: {
      std::u16string s;
      if (type != 1 || !TextInPlace(ds, row, column, &s)) {
        CComBSTR text;
        if (FAILED(ds->get_ColumnString(row, column, &text))) return std::nullopt;
        s = text.view();
      }
      if ((type == 1 || type == 4 || type == 8) && !mask.empty()) {
        std::u16string masked = ApplyMask(s, mask);
        if (!masked.empty()) return masked;
      }
      return s;
    }
  }
}

bool CQuarnRep::CellText(IDataSetU* ds, LONG row, LONG column, std::u16string_view* text) {
  if (cells_of_ != ds) {
    cells_ = plat::ComQuery<IDataSetUCells>(ds);
    cells_of_ = ds;
  }
  DataSetCellRef cell;
  if (!cells_ || cells_->ReadRowCells(row, 1, &column, &cell) != S_OK || cell.vt != VT_BSTR ||
      !cell.text)
    return false;
  *text = cell.text;
  return true;
}

bool CQuarnRep::TextInPlace(IDataSetU* ds, LONG row, LONG column, std::u16string* out) {
  std::u16string_view text;
  if (!CellText(ds, row, column, &text)) return false;
  out->assign(text);
  return true;
}

LONG CQuarnRep::PlainTextColumn(std::u16string_view text, const CPageState& state,
                                std::u16string_view mask) {
  // The column GetItemText reads the text from, as it chooses it.
  IDataSetU* d = settings_.m_pDetailData.get();
  const std::u16string_view trimmed = Trim(text);
  if (!mask.empty() || !d || (!trimmed.empty() && trimmed[0] == u'{')) return 0;
  LONG index = 0;
  if (state.in_detail != 0) {
    index = IndexIn(d, text);
  } else if (IndexIn(settings_.m_pMasterData.get(), text) < 1) {
    index = IndexIn(d, text);
  }
  LONG type = 0;
  if (index <= 0 || FAILED(d->get_ColumnType(index, &type)) || type != kTextColumnType) return 0;
  return index;
}

LONG CQuarnRep::IndexIn(IDataSetU* ds, std::u16string_view name) {
  if (!ds) return 0;
  auto& cache = ds == settings_.m_pDetailData.get() ? detail_indexes_ : master_indexes_;
  auto it = cache.find(name);
  if (it == cache.end()) it = cache.emplace(std::u16string(name), IndexOf(ds, name)).first;
  return it->second;
}

std::optional<std::u16string> CQuarnRep::GetItemText(std::u16string_view text,
                                                     const CPageState& state,
                                                     std::u16string_view mask, LONG decimals,
                                                     bool master_fallback) {
  IDataSetU* d = settings_.m_pDetailData.get();
  IDataSetU* m = settings_.m_pMasterData.get();
  const std::u16string_view trimmed = Trim(text);
  const bool detail_section = state.in_detail != 0;
  if (trimmed.empty() || trimmed[0] != u'{') {
    if (detail_section && d) {
      const LONG index = IndexIn(d, text);
      if (index > 0) return ValueText(d, state.row, index, mask, decimals);
    }
    if (detail_section) {
      const LONG index = IndexIn(m, text);
      if (index < 1) return u" ";
      return ValueText(m, 1, index, mask, decimals);
    }
    const LONG master_index = IndexIn(m, text);
    if (master_index >= 1) return ValueText(m, 1, master_index, mask, decimals);
    if (!d) return u" ";
    const LONG index = IndexIn(d, text);
    if (index <= 0) return std::nullopt;
    return ValueText(d, state.row, index, mask, decimals);
  }
  const CRepExpr& expr = exprs_.Get(trimmed);
  CRepVariant v;
  if (detail_section) {
    if (d) expr.Evaluate(d, m, state.row - 1, 0, &v);
  } else if (m || master_fallback) {
    expr.Evaluate(d, m, -1, 0, &v);
  }
  switch (v.vt) {
    case VT_I4:
      return FormatNumber(v.lVal, 0);
    case VT_I2:
      return FormatNumber(v.iVal, 0);
    case VT_I8:
      return FormatInt64(v.llVal);
    case VT_R8:
    case VT_R4: {
      const double x = v.vt == VT_R8 ? v.dblVal : v.fltVal;
      if (decimals >= 0) return FormatNumber(x, decimals);
      // An expression that is a column name alone shows that column's decimals.
      std::u16string_view name = trimmed;
      if (name.size() >= 2 && name.back() == u'}') name = Trim(name.substr(1, name.size() - 2));
      const LONG index = IndexIn(d, name);
      if (index > 0) {
        LONG dec = -1;
        d->get_ColumnDec(index, &dec);
        return FormatNumber(x, dec);
      }
      return FormatNumber(x, 0);
    }
    default:
      break;
  }
  if (v.ChangeType(VT_BSTR) != S_OK || v.vt != VT_BSTR) return std::nullopt;
  std::u16string s(plat::BstrView(v.bstrVal));
  if (s.empty()) return std::nullopt;
  LONG level = 0;
  if (detail_section && d) {
    d->get_RowLevel(state.row, &level);
  } else if (m) {
    m->get_RowLevel(1, &level);
  }
  if (level == 0 && !mask.empty()) {
    std::u16string masked = ApplyMask(s, mask);
    if (!masked.empty()) return masked;
  }
  return s;
}

std::optional<std::u16string> CQuarnRep::GetAggregateText(std::u16string_view column, int kind,
                                                          std::u16string_view mask, LONG decimals) {
  IDataSetU* d = settings_.m_pDetailData.get();
  if (!d) return std::nullopt;
  if (kind == 0) {
    LONG n = 0;
    // A region counts its group and sub-total rows too.
    if (rules_.count_all_rows)
      d->get_CountRow(&n);
    else
      d->get_RealCount(0, 0, &n);
    return FormatNumber(n, 0);
  }
  const LONG index = IndexOf(d, column);
  if (index <= 0) return std::nullopt;
  CRepVariant v;
  HRESULT hr = S_OK;
  double avg = 0;
  switch (kind) {
    case 1:
      hr = d->get_Sum(index, 0, 0, &v);
      break;
    case 2:
      hr = d->get_Avg(index, 0, 0, &avg);
      v = CRepVariant(avg);
      break;
    case 3:
      hr = d->get_Min(index, 0, 0, &v);
      break;
    case 4:
      hr = d->get_Max(index, 0, 0, &v);
      break;
  }
  LONG type = 0;
  if (FAILED(hr) || FAILED(d->get_ColumnType(index, &type))) return std::nullopt;
  switch (type) {
    case 2: {
      if (kind == 2) return FormatNumber(avg, 0);
      if (v.ChangeType(VT_I4) != S_OK) return std::nullopt;
      return FormatNumber(v.lVal, 0);
    }
    case 9: {
      if (kind == 2) return FormatInt64(static_cast<LONGLONG>(avg));
      // A sum the dataset gives as a 32-bit integer is shown all the same.
      if (v.ChangeType(VT_I8) != S_OK) return std::nullopt;
      return FormatInt64(v.llVal);
    }
    case 3: {
      LONG dec = 0;
      if (decimals < 0 && FAILED(d->get_ColumnDec(index, &dec))) return std::nullopt;
      if (v.ChangeType(VT_R8) != S_OK) return std::nullopt;
      return FormatNumber(v.dblVal, decimals >= 0 ? decimals : dec);
    }
    case 1:
    case 4:
    case 5:
    case 8: {
      std::u16string s;
      if (!RepToText(v, &s)) return std::nullopt;
      if (mask.empty()) return std::nullopt;
      std::u16string masked = ApplyMask(s, mask);
      if (masked.empty()) return std::nullopt;
      return masked;
    }
    default:
      return std::nullopt;
  }
}

std::optional<std::optional<std::u16string>> CQuarnRep::AggregateItemText(const CRepItem& item) {
  const std::u16string& text = item.GetId();
  if (StrNICmpW(text.c_str(), u"count", 5) == 0)
    return GetAggregateText(u"", 0, item.GetMask(), item.GetDec());
  const std::u16string trimmed(Trim(text));
  CStrArray pieces;
  std::u16string function, column;
  LONG decimals = -1;
  if (!trimmed.empty() && trimmed[0] == u'{') {
    SplitStringExW(trimmed.c_str(), pieces, u"{()}", u' ', true, true, true);
    if (pieces.GetCount() != 4) return std::nullopt;
    function = pieces[1] ? pieces[1] : u"";
    column = pieces[2] ? pieces[2] : u"";
    decimals = item.GetDec();
  } else {
    SplitStringExW(trimmed.c_str(), pieces, u"()", u' ', true, true, true);
    if (pieces.GetCount() != 2) return std::nullopt;
    function = pieces[0] ? pieces[0] : u"";
    column = pieces[1] ? pieces[1] : u"";
  }
  static constexpr std::u16string_view kKinds[] = {u"sum", u"avg", u"min", u"max"};
  for (int k = 0; k < 4; ++k) {
    if (StrNICmpW(function.c_str(), std::u16string(kKinds[k]).c_str(), 3) == 0)
      return GetAggregateText(column, k + 1, item.GetMask(), decimals);
  }
  return std::nullopt;
}

int CQuarnRep::ComputeChangeLevel(CPageState& s, int first_item, int end_item) {
  s.change_level = -1;
  IDataSetU* d = settings_.m_pDetailData.get();
  if (!d) return 1;
  bool changed = false;
  const int count = settings_.m_SuppColumns.GetCount();
  if (supp_reads_.size() < static_cast<size_t>(count))
    supp_reads_.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    // The column's name and the band's item that shows it are the same for every row of a
    // band: taken again only when the band or the column changes.
    SuppressRead& read = supp_reads_[static_cast<size_t>(i)];
    const LONG index = s.supp_index[static_cast<size_t>(i)];
    if (read.index != index || read.first_item != first_item || read.end_item != end_item) {
      CComBSTR id;
      if (FAILED(d->get_ColumnID(index, &id)) || id.view().empty()) {
        read.index = 0;
        return 0;
      }
      read.column.assign(id.view());
      read.shown = nullptr;
      for (int k = first_item; k < end_item && !read.shown; ++k) {
        const CRepItem* item = items_.GetAt(k);
        if (item && item->m_Kind == kKindDrawing && item->m_Type == kItemColumn &&
            StrICmpW(item->GetColumnKey().c_str(), read.column.c_str()) == 0)
          read.shown = item;
      }
      read.index = index;
      read.first_item = first_item;
      read.end_item = end_item;
      read.in_detail = -1;
    }
    if (read.in_detail != s.in_detail) {
      read.in_detail = s.in_detail;
      read.cell_column = read.shown ? PlainTextColumn(read.shown->GetId(), s, read.shown->GetMask())
                                    : PlainTextColumn(read.column, s, u"");
    }
    // A text column shown as it stands is compared where the dataset holds its cell.
    std::u16string_view text;
    std::optional<std::u16string> value;
    if (read.cell_column <= 0 || read.in_detail != s.in_detail ||
        !CellText(d, s.row, read.cell_column, &text)) {
      const CRepItem* shown = read.shown;
      value = shown ? GetItemText(shown->GetId(), s, shown->GetMask(), shown->GetDec(), false)
                    : GetItemText(read.column, s, u"", 0, false);
      text = value ? std::u16string_view(*value) : std::u16string_view();
    }
    std::u16string& previous = s.previous[static_cast<size_t>(i)];
    if (previous.empty() || previous != text) {
      if (!changed) s.change_level = settings_.m_SuppLevels[static_cast<size_t>(i)];
      changed = true;
    }
    previous.assign(text);
  }
  return 1;
}

LONG CQuarnRep::CountCrosstabKeys() {
  IDataSetU* d = settings_.m_pDetailData.get();
  if (!d) return -1;
  LONG n = 1;
  while (IndexOf(d, u"xkeyname_" + Widen(std::to_string(n))) > 0) ++n;
  return n;
}

std::optional<std::u16string> CQuarnRep::ExpandCrosstabName(std::optional<std::u16string_view> name,
                                                            LONG n) {
  if (!name) return std::nullopt;
  std::u16string out(*name);
  const std::u16string number = u"_" + Widen(std::to_string(n));
  if (!out.empty() && out[0] == u'{') {
    for (size_t at = out.find(u"_$$"); at != std::u16string::npos;
         at = out.find(u"_$$", at + number.size()))
      out.replace(at, 3, number);
  } else if (out.size() >= 3 && out.compare(out.size() - 3, 3, u"_$$") == 0) {
    out.replace(out.size() - 3, 3, number);
  }
  return out;
}

// ---- Pagination ----

struct CQuarnRep::Walk {
  CPageState& s;
  bool draw;
  HDC dc = nullptr;
  LONG y = 0;       // the cursor: the y of the next free line
  LONG slack = 0;   // lower limit + y offset - cursor: 0 or below while there is room
  LONG placed = 0;  // detail rows placed on this page
};

void CQuarnRep::SetSize(LONG width, LONG height, CPageState& state) {
  state.width = width - settings_.m_MargineX;
  state.lower = settings_.m_MargineY - height;
}

LONG CQuarnRep::BandX(int band) const {
  const CRepItem* marker = Marker(band);
  return (marker ? marker->m_Rect.left : 0) + settings_.m_MargineX - measure_.x_offset;
}

int CQuarnRep::FindBand(LONG type) const {
  for (LONG b = std::max<LONG>(settings_.m_Start, 0); b < settings_.m_End && b < bands_.GetCount();
       ++b) {
    const CRepItem* marker = Marker(static_cast<int>(b));
    if (marker && marker->m_Type == type) return static_cast<int>(b);
  }
  return -1;
}

int CQuarnRep::BandByName(std::u16string_view name) const {
  for (LONG b = std::max<LONG>(settings_.m_Start, 0); b < settings_.m_End && b < bands_.GetCount();
       ++b) {
    const CRepItem* marker = Marker(static_cast<int>(b));
    if (marker && marker->GetId() == name) return static_cast<int>(b);
  }
  return -1;
}

bool CQuarnRep::RegisterImage(std::u16string_view source, const CPageState& s, LONG* index) {
  if (!source.empty() && source[0] == u'@') page_object_images_ = true;
  std::u16string url(source);
  if (auto value = GetItemText(source, s, u"", -1, false); value && *value != u" ") url = *value;
  const bool registers = support::StartsWithNoCaseAscii(url, u"http") ||
                         support::StartsWithNoCaseAscii(url, u"file") ||
                         (url.size() > 1 && url[1] == u':') ||
                         (!url.empty() && (url[0] == u'.' || url[0] == u'/' || url[0] == u'@'));
  *index = registers && images_ ? images_->Add(url) : -1;
  return *index >= 0;
}

void CQuarnRep::RegisterBandImages(const CPageState& s, int band) {
  // Whether each band holds an image item is looked at once: most hold none.
  if (band_images_.size() != static_cast<size_t>(bands_.GetCount()))
    band_images_.assign(static_cast<size_t>(bands_.GetCount()), kBandImagesUnknown);
  int8_t& has_images = band_images_[static_cast<size_t>(band)];
  const CBandInfo* info = bands_[band];
  if (has_images == kBandImagesUnknown) {
    has_images = 0;
    for (LONG k = info->StartIndex; k < info->m_EndIndex && k < items_.GetCount(); ++k) {
      const CRepItem* item = items_.GetAt(static_cast<int>(k));
      if (item && item->m_Kind == kKindDrawing && item->m_Type == kItemImage) has_images = 1;
    }
  }
  if (!has_images) return;
  for (LONG k = info->StartIndex; k < info->m_EndIndex && k < items_.GetCount(); ++k) {
    const CRepItem* item = items_.GetAt(static_cast<int>(k));
    if (!item || item->m_Kind != kKindDrawing || item->m_Type != kItemImage) continue;
    if (suppress_ && item->GetSuppLevel() > s.change_level) continue;
    RegisterImage(item->GetId(), s, &item->m_ImageIndex);
  }
}

void CQuarnRep::Place(Walk& w, int band, LONG x, LONG y, bool blank) {
  if (w.draw) {
    w.s.blank = blank ? 1 : 0;
    const CBandInfo* info = bands_[band];
    if (w.dc) DrawBand(w.dc, info->StartIndex, info->m_EndIndex, x, y, info->m_Height, w.s);
    if (drawer_) drawer_(PlacedBand{band, x, y, blank}, w.s);
    w.s.blank = 0;
  } else if (!blank) {
    RegisterBandImages(w.s, band);
  }
}

int CQuarnRep::SelectBand(LONG row) {
  IDataSetU* d = settings_.m_pDetailData.get();
  constexpr std::u16string_view kDefault = u"default";
  if (band_column_ < 1) {
    // Without a band column every row takes the default band: found once.
    if (default_band_ == kBandUnknown) default_band_ = BandByName(kDefault);
    return default_band_;
  }
  std::u16string name;
  if (settings_.m_SelIsExpr) {
    // The expression alone selects: the band column's text is not read (the dataset's
    // string read of a column it has does not fail).
    CRepVariant v;
    exprs_.Get(settings_.m_BandSelection)
        .Evaluate(d, settings_.m_pMasterData.get(), row - 1, 0, &v);
    if (v.vt == VT_BSTR) {
      const std::u16string_view text = plat::BstrView(v.bstrVal);
      return text.empty() ? BandByName(kDefault) : SelectedBand(text);
    }
    if (!RepToText(v, &name) || name.empty()) return BandByName(kDefault);
  } else {
    CComBSTR value;
    if (FAILED(d->get_ColumnString(row, band_column_, &value))) return BandByName(kDefault);
    name = value.view();
    if (name.empty()) return BandByName(kDefault);
    for (int i = 0; i < settings_.m_SelValues.GetCount(); ++i) {
      const LPWSTR sel = settings_.m_SelValues[i];
      if (StrCmpW(sel, name.c_str()) == 0) {
        const LPWSTR id = settings_.m_SelBandIds[i];
        name = id ? id : u"";
        break;
      }
    }
  }
  return SelectedBand(name);
}

int CQuarnRep::SelectedBand(std::u16string_view name) {
  for (const SelectedName& s : selected_)
    if (s.name.size() == name.size() &&
        std::memcmp(s.name.data(), name.data(), name.size() * sizeof(char16_t)) == 0)
      return s.band;
  const int band = BandByName(name);
  if (selected_.size() < kMaxSelectedNames) selected_.push_back({std::u16string(name), band});
  return band;
}

int CQuarnRep::DetailSection(Walk& w) {
  CPageState& s = w.s;
  if (s.row > row_count_) {
    s.status = kPageFinished;
    return 0;
  }
  if (!settings_.m_pDetailData) {
    if (!w.draw && owner_) owner_->ReportError(kErrDataSetMissing, u"DetailDataID");
    s.status = kPageNoDetail;
    return 0;
  }
  if (w.draw) s.status = kPageDetail;
  const LONG free = -w.slack;
  const LONG start_slack = w.slack;
  LONG consumed = 0;
  while (consumed < free) {
    const int band = SelectBand(s.row);
    if (band >= 0) {
      const LONG h = BandHeight(band);
      if (!w.draw && strict_ && h < start_slack) return kWalkBandTooTall;
      consumed -= h;
      w.slack -= h;
      if (w.slack <= 0 || options_.oversize) {
        if (suppress_) {
          const CBandInfo* info = bands_[band];
          ComputeChangeLevel(s, info->StartIndex, info->m_EndIndex);
        }
        if (w.placed > 0 && settings_.m_PageSkipLevel != -1 &&
            s.change_level == settings_.m_PageSkipLevel) {
          w.slack += h;
          s.status = kPageGroupBreak;
          return 1;
        }
        s.in_detail = 1;
        Place(w, band, BandX(band), w.y, false);
        s.in_detail = 0;
        w.y += h;
        ++w.placed;
        ++s.row;
      } else {
        w.slack += h;  // the row moves to the next page
        continue;
      }
    } else {
      ++s.row;  // a row whose band does not exist is skipped
    }
    if (s.row > row_count_) {
      s.status = kPageFinished;
      break;
    }
    if (options_.rec_count > 0 && (s.row - 1) % options_.rec_count == 0) {
      s.status = kPageRecCount;
      return 0;
    }
  }
  return 1;
}

void CQuarnRep::NullRecords(Walk& w) {
  const int band = BandByName(u"default");
  if (band < 0) return;
  const LONG h = BandHeight(band);
  // A band of no height would never fill the page.
  if (h >= 0) return;
  while (w.slack - h <= 0) {
    if (suppress_) w.s.change_level = -1;
    Place(w, band, BandX(band), w.y, true);
    w.y += h;
    w.slack -= h;
  }
}

int CQuarnRep::AreaWalk(Walk& w) {
  CPageState& s = w.s;
  // The region record of an R marker item: the region whose first band follows it.
  auto region_of = [&](LONG item) -> CRepInfo* {
    for (int r = 0; r < regions_.GetCount(); ++r) {
      CRepInfo* region = regions_[r];
      if (region->m_ItemRegion) continue;
      const CBandInfo* first = bands_.GetAt(static_cast<int>(region->m_Start));
      if (first && first->StartIndex - 1 == item) return region;
    }
    return nullptr;
  };
  if (w.draw) {
    for (int r = 0; r < regions_.GetCount(); ++r)
      if (CQuarnSubRep* sub = regions_[r]->SubRep()) sub->Drawing().status = kPageFinished;
  }
  for (LONG b = std::max<LONG>(settings_.m_Start, 0); b < settings_.m_End && b < bands_.GetCount();
       ++b) {
    const CRepItem* marker = Marker(static_cast<int>(b));
    if (!marker || marker->m_Type != kBandArea) continue;
    const CBandInfo* area = bands_[static_cast<int>(b)];
    // An area band without its end item cannot be laid out.
    if (area->m_EndIndex < 0) return -1;
    const LONG y0 = w.y, slack0 = w.slack;
    LONG lowest = w.y;
    LONG area_status = kPageFinished;
    bool stepped = false;
    bool skip_band = false;
    bool first_reference = true;
    for (LONG k = area->StartIndex + 1; k < area->m_EndIndex && k < items_.GetCount(); ++k) {
      const CRepItem* item = items_.GetAt(static_cast<int>(k));
      if (!item || item->m_Kind != kKindRegionBands) continue;
      CRepInfo* region = region_of(k);
      if (first_reference && w.draw && region && region->m_HeaderPrintDetailDataExist &&
          region->GetSubRepRowCount() < 1)
        skip_band = true;
      first_reference = false;
      if (skip_band || !region) continue;
      LONG y = y0, slack = slack0;
      if (w.draw) {
        region->DrawSubRepPage(w.dc, s.page, settings_.m_MargineX - s.x_offset, &y, &slack, s);
        stepped = true;
      } else {
        if (region->GetSubRepStatus(s) == kPageFinished) continue;
        const CPageState& sub = region->SubRep()->Measuring();
        const LONG row = sub.row, status = sub.status, phase = sub.phase;
        stepped = region->LayoutSubRepPage(s.page, &y, &slack) != 0;
        if (!stepped) break;  // no further region of this band on this page
        if (sub.row != row || sub.status != status || sub.phase != phase) region_moved_ = true;
        if (region->SubRep()->PageObjectImages()) page_object_images_ = true;
      }
      lowest = std::min(lowest, y);
      if (const LONG status = region->GetSubRepStatus(s); status != kPageFinished)
        area_status = status;
    }
    // The main walk goes on below the lowest region.
    w.slack = slack0 + (y0 - lowest);
    w.y = lowest;
    s.area_status = area_status;
    if ((marker->m_PageSkip && stepped && area_status == kPageFinished) || area_status == 0 ||
        area_status == kPageDetail || area_status == kPageLastFooterPending)
      break;
  }
  // The report is finished only when every region is.
  s.status = kPageFinished;
  for (int r = 0; r < regions_.GetCount(); ++r) {
    const CRepInfo* region = regions_[r];
    if (!region->m_ItemRegion && region->GetSubRepStatus(s) != kPageFinished) {
      s.status = kPageDetail;
      break;
    }
  }
  return 0;
}

int CQuarnRep::PageWalk(HDC dc, CPageState& s, bool draw, bool* last) {
  Walk w{s, draw, dc};
  *last = false;
  if (draw) {
    DrawBackground(dc, s);
  } else if (const CRepBackground* bg = options_.background;
             bg && bg->kind == kBackgroundImage && !bg->source.empty()) {
    LONG index = -1;
    RegisterImage(bg->source, s, &index);
  }
  auto finished = [&] { return s.status == kPageFinished || s.status == kPageNoDetail; };
  if (finished()) *last = true;
  if (suppress_) std::fill(s.previous.begin(), s.previous.end(), std::u16string());
  w.slack = s.lower + s.y_offset;
  s.in_detail = 0;
  auto has = [&](LONG flag) { return (band_flags_ & flag) != 0; };
  // The band of a type the report's flags name; -1 when there is none.
  auto band_of = [&](LONG flag, LONG type) { return has(flag) ? FindBand(type) : -1; };
  // Whether a band fits strictly; it is reserved when it does.
  auto reserve_strictly = [&](int band) {
    const LONG h = BandHeight(band);
    if (w.slack - h < 0) {
      w.slack -= h;
      return true;
    }
    return false;
  };
  auto place_at_cursor = [&](int band) {
    Place(w, band, BandX(band), w.y, false);
    w.y += BandHeight(band);
  };

  int top = s.page == 0 ? band_of(kBandFlagFHeader, kBandFHeader) : -1;
  if (top < 0) top = band_of(kBandFlagHeader, kBandHeader);
  if (top >= 0) {
    const LONG y = Marker(top)->m_Rect.top + s.y_offset - settings_.m_MargineY;
    Place(w, top, BandX(top), y, false);
    w.y = y + BandHeight(top);
    w.slack -= w.y;
    if (!draw && w.slack > 0) return kWalkBandTooTall;
  } else {
    w.y = s.y_offset - settings_.m_MargineY;
    w.slack += settings_.m_MargineY - s.y_offset;
    if (!draw && strict_ && w.slack > 0) return kWalkBandTooTall;
  }
  if (const int footer = band_of(kBandFlagFooter, kBandFooter); footer >= 0) {
    const LONG top_y = Marker(footer)->m_Rect.top;
    Place(w, footer, BandX(footer), top_y, false);
    w.slack += top_y - s.lower;
    if (!draw && w.slack > 0) return kWalkBandTooTall;
  }
  if (const int title = s.page == 0 ? band_of(kBandFlagTitle, kBandTitle) : -1; title >= 0) {
    w.slack -= BandHeight(title);
    if (!draw && w.slack > 0) return kWalkBandTooTall;
    place_at_cursor(title);
  }
  const int ldfooter = band_of(kBandFlagLastDataFooter, kBandLastDataFooter);
  const int tail = band_of(kBandFlagTail, kBandTail);
  bool ld_here = false, tail_here = false;
  if (has(kBandFlagArea)) {
    if (AreaWalk(w) < 0) return -1;
  } else if (!finished()) {
    if (const int band = band_of(kBandFlagDataHeader, kBandDataHeader); band >= 0) {
      w.slack -= BandHeight(band);
      if (!draw && w.slack > 0) return kWalkBandTooTall;
      if (w.slack <= 0) place_at_cursor(band);
    }
    const int datafooter = band_of(kBandFlagDataFooter, kBandDataFooter);
    if (datafooter >= 0) {
      w.slack -= BandHeight(datafooter);
      if (!draw && strict_ && w.slack > 0) return kWalkBandTooTall;
    }
    if (has(kBandFlagDefault) && s.phase == 0) {
      const int result = DetailSection(w);
      if (!draw && result < 0) return result;
    } else {
      s.status = kPageFinished;
    }
    if (finished() && settings_.m_NullRecFlag) {
      if (ldfooter >= 0) {
        if (reserve_strictly(ldfooter)) {
          *last = true;
          ld_here = true;
        } else {
          *last = false;
          s.phase = 1;
          if (!draw && strict_) return kWalkBandTooTall;
        }
      }
      if ((ldfooter < 0 || ld_here) && tail >= 0) tail_here = reserve_strictly(tail);
      NullRecords(w);
    } else if (!finished() && settings_.m_NullRecFlag) {
      NullRecords(w);
    }
    if (datafooter >= 0) place_at_cursor(datafooter);
    if (finished() && ldfooter >= 0) {
      if (ld_here) {
        place_at_cursor(ldfooter);
        s.phase = 2;
      } else if (reserve_strictly(ldfooter)) {
        place_at_cursor(ldfooter);
        s.phase = 2;
        *last = true;
        s.status = kPageFinished;
      } else {
        *last = false;
        s.phase = 1;
        s.status = kPageLastFooterPending;
        if (!draw && strict_) return kWalkBandTooTall;
      }
    }
  }
  if ((finished() || s.status == kPageTailPending) && (ldfooter < 0 || s.phase == 2)) {
    if (finished()) *last = true;
    if (tail >= 0) {
      // After the second page the tail is placed without a fit test, in both walks, so that
      // a tail the pagination counted is also drawn.
      if (tail_here || s.page > 1) {
        place_at_cursor(tail);
      } else if (reserve_strictly(tail)) {
        place_at_cursor(tail);
        s.status = kPageFinished;
      } else {
        *last = false;
        s.status = kPageTailPending;
      }
    }
  }
  if (!draw) ++s.page;
  return 0;
}

int CQuarnRep::Paginate(LONG* pages) {
  if (page_count_ > 0) {
    if (pages) *pages = page_count_;
    return 1;
  }
  measure_.status = kPageStarted;
  measure_.phase = 0;
  measure_.page = 0;
  LONG width = 0, height = 0;
  // A paper size that cannot be had gives no output rather than a page of no size.
  if (!settings_.GetPaperSize(&width, &height) || width <= 0 || height <= 0) {
    if (owner_) owner_->ReportError(kErrBadAttribute, std::nullopt);
    return 0;
  }
  // Regions lay their pages out on the main report's paper, so that their footers sit on
  // the page they are drawn on.
  for (int r = 0; r < regions_.GetCount(); ++r) regions_[r]->ResetSubRep(width, height);
  measure_.saved_rows.clear();
  measure_.saved_status.clear();
  measure_.saved_phase.clear();
  SetSize(width, height, measure_);
  if (!options_.fix_paper_size && options_.print_margine) AdjustForPrinterOffset();
  LONG count = 0;
  while (true) {
    const LONG row = measure_.row, status = measure_.status, phase = measure_.phase;
    measure_.saved_rows.push_back(row);
    measure_.saved_status.push_back(status);
    measure_.saved_phase.push_back(phase);
    bool last = false;
    region_moved_ = false;
    const int result = PageWalk(nullptr, measure_, false, &last);
    if (result == -1) {
      // An area band without its end: the report is refused, not delivered short.
      if (owner_) owner_->ReportError(kErrBadAttribute, std::nullopt);
      return 0;
    }
    // A page after the first that leaves the report where it found it would repeat for
    // ever: the band that cannot be placed is reported as too tall.
    const bool stalled = !last && count > 0 && measure_.row == row && measure_.status == status &&
                         measure_.phase == phase && !region_moved_;
    if (result == kWalkBandTooTall || stalled || count + 1 >= kMaxPages) {
      if (owner_) owner_->ReportError(kErrBandTooTall, std::nullopt);
      return 0;
    }
    ++count;
    if (last) break;
  }
  page_count_ = count;
  to_page = count;
  draw_ = measure_;
  draw_.drawing = 1;
  for (int r = 0; r < regions_.GetCount(); ++r)
    if (CQuarnSubRep* sub = regions_[r]->SubRep()) sub->FinishPagination();
  if (pages) *pages = count;
  return 1;
}

void CQuarnRep::RestorePageState(LONG page, CPageState& state) const {
  if (page < 0 || page >= static_cast<LONG>(measure_.saved_rows.size())) return;
  const size_t i = static_cast<size_t>(page);
  state.row = measure_.saved_rows[i];
  state.status = measure_.saved_status[i];
  state.phase = measure_.saved_phase[i];
  state.page = page;
}

HRESULT CQuarnRep::DrawPage(HDC dc, bool* last, CPageState& state) {
  bool done = false;
  const int result = PageWalk(dc, state, true, &done);
  if (last) *last = done;
  return result == -1 ? E_FAIL : S_OK;
}

HRESULT CQuarnRep::DrawNextPrintPage(HDC dc, bool* done) {
  SeekPrintPage();
  bool last = false;
  const HRESULT hr = DrawPage(dc, &last, measure_);
  NextPrintPage(done);
  return hr;
}

void CQuarnRep::BeginPrintPages() {
  print_page_ = from_page - 1;
  copies_left_ = copies;
}

void CQuarnRep::NextPrintPage(bool* done) {
  *done = false;
  ++print_page_;
  if (collate) {
    if (print_page_ < to_page) return;
    if (--copies_left_ > 0) {
      print_page_ = from_page - 1;
      return;
    }
    *done = true;
    return;
  }
  if (--copies_left_ > 0) {
    --print_page_;  // the same page again
    return;
  }
  if (print_page_ < to_page) {
    copies_left_ = copies;
    return;
  }
  *done = true;
}
