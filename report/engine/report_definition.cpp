// Reading a report definition into items, bands and regions: the opening and closing tags,
// the attribute tables (item, band id, region), the definition's errors, and the layout
// that completes the lists.
#include "report/engine/report_definition.h"

#include "common/colour.h"
#include "report/engine/rep_tag_list.h"
#include "support/ascii.h"

namespace {

using support::EqualNoCaseAscii;

bool Is(std::u16string_view name, std::u16string_view a, std::u16string_view b = {}) {
  return EqualNoCaseAscii(name, a) || (!b.empty() && EqualNoCaseAscii(name, b));
}

bool IsTrue(std::u16string_view value) { return EqualNoCaseAscii(value, u"true"); }

LONG Colour(std::u16string_view value) {
  const std::u16string text(value);
  return ParseColor(text.c_str(), 1);
}

struct BandIdRow {
  std::u16string_view a, b;
  LONG type;
  LONG flag;
};
constexpr BandIdRow kBandIds[] = {
    {u"title", {}, kBandTitle, kBandFlagTitle},
    {u"header", {}, kBandHeader, kBandFlagHeader},
    {u"fheader", {}, kBandFHeader, kBandFlagFHeader},
    {u"footer", {}, kBandFooter, kBandFlagFooter},
    {u"default", {}, kBandDefault, kBandFlagDefault},
    {u"dataheader", u"dheader", kBandDataHeader, kBandFlagDataHeader},
    {u"datafooter", u"dfooter", kBandDataFooter, kBandFlagDataFooter},
    {u"Lastdatafooter", u"ldfooter", kBandLastDataFooter, kBandFlagLastDataFooter},
    {u"tail", {}, kBandTail, kBandFlagTail},
};

struct TypeRow {
  std::u16string_view tag;
  LONG type;
};
constexpr TypeRow kItemTags[] = {{u"L", kItemLine},  {u"C", kItemColumn}, {u"T", kItemText},
                                 {u"I", kItemImage}, {u"X", kItemBox},    {u"E", kItemExtra},
                                 {u"S", kItemSum}};

}  // namespace

struct CReportDefinition::ParseState {
  int current = -1;  // the item added last
  int open_a = -1;   // band index of the last A band
  int open_r = -1;   // region index of the last R and O region
  int open_o = -1;
  bool inside_r = false;
  LONG pending_null_rec = 0;
  LONG pending_fixed = 0;
  LONG pending_rec_cnt = 0;
};

CReportDefinition::CReportDefinition(IReportOwner* owner) : m_Main(owner), owner_(owner) {}

void CReportDefinition::ClearFormat() {
  m_Items.RemoveAll();
  m_Bands.RemoveAll();
  m_RepInfoArray.RemoveAll();
}

void CReportDefinition::Fail(LONG id, std::optional<std::u16string_view> detail) {
  ClearFormat();
  m_Main.m_BandFlags = 0;  // no band is left for the flags to name
  if (owner_) owner_->ReportError(id, detail);
}

int CReportDefinition::ParseFormat(std::u16string_view format) {
  CRepTagList tags(format);
  ClearFormat();
  m_Main.m_BandFlags = 0;
  usable_ = true;
  if (format.empty()) return 0;
  // A word too long to read would leave the rest of the definition unread: the definition
  // is refused rather than shown in part.
  if (tags.Cut()) {
    Fail(kErrBadAttribute, std::nullopt);
    return 0;
  }
  const int bound = BindDataSets();
  if (bound == -1 || bound == -2) {
    usable_ = false;
    Fail(kErrDataSetMissing, bound == -1 ? u"DetailDataID" : u"MasterDataID");
    return 0;
  }
  const bool main_has_data = bound != -3;

  ParseState s;
  for (const CRepTagItem& record : tags.Records()) {
    bool ok = true;
    switch (record.kind) {
      case CRepTagItem::kOpen:
        ok = OpenTag(s, record.name);
        break;
      case CRepTagItem::kAttribute:
        ok = Attribute(s, record.name, record.value);
        break;
      case CRepTagItem::kClose:
        ok = CloseTag(s, record.name);
        break;
      default:
        break;
    }
    if (!ok) return 0;
  }
  if (!ResolveLayout()) {
    usable_ = false;
    Fail(kErrBadAttribute, std::nullopt);
    return 0;
  }
  if (m_RepInfoArray.GetCount() == 0 && !main_has_data) {
    usable_ = false;
    if (owner_) owner_->ReportError(kErrDataSetMissing, u"NoDataID");
    return 0;
  }
  return 1;
}

bool CReportDefinition::OpenTag(ParseState& s, const std::u16string& name) {
  auto marker = std::make_unique<CRepItem>();
  if (Is(name, u"B") || Is(name, u"A")) {
    marker->m_Kind = kKindBand;
    auto band = std::make_unique<CBandInfo>();
    band->StartIndex = m_Items.GetCount();
    const int index = m_Bands.Add(std::move(band));
    if (Is(name, u"A")) s.open_a = index;
  } else if (Is(name, u"R") || Is(name, u"O")) {
    const bool r = Is(name, u"R");
    marker->m_Kind = r ? kKindRegionBands : kKindRegionItems;
    auto region = std::make_unique<CRepInfo>(owner_);
    region->m_Start = r ? m_Bands.GetCount() : m_Items.GetCount();
    region->m_ItemRegion = r ? 0 : 1;
    region->m_NullRecFlag = s.pending_null_rec;
    region->m_FixedFlag = s.pending_fixed;
    region->m_RecCnt = s.pending_rec_cnt;
    const int index = m_RepInfoArray.Add(std::move(region));
    if (r) {
      s.open_r = index;
      s.inside_r = true;
    } else {
      s.open_o = index;
    }
  } else {
    const TypeRow* row = nullptr;
    for (const auto& t : kItemTags)
      if (Is(name, t.tag)) row = &t;
    if (!row) {
      Fail(kErrUnknownTag, u"<" + name + u">");
      return false;
    }
    marker->m_Type = row->type;
  }
  s.current = m_Items.Add(std::move(marker));
  return true;
}

bool CReportDefinition::CloseTag(ParseState& s, const std::u16string& name) {
  // A closing tag with nothing of its kind open has nothing to close: it is an error as
  // </A> is, not a write before the start of a list.
  if (Is(name, u"B")) {
    if (CBandInfo* band = m_Bands.GetLast()) {
      band->m_EndIndex = s.current + 1;
      return true;
    }
  } else if (Is(name, u"A")) {
    if (CBandInfo* band = m_Bands.GetAt(s.open_a)) {
      band->m_EndIndex = s.current + 1;
      return true;
    }
  } else if (Is(name, u"R")) {
    if (CRepInfo* region = m_RepInfoArray.GetAt(s.open_r)) {
      s.inside_r = false;
      region->m_End = m_Bands.GetCount();
      return true;
    }
  } else if (Is(name, u"O")) {
    if (CRepInfo* region = m_RepInfoArray.GetAt(s.open_o)) {
      region->m_End = s.current + 1;
      return true;
    }
  } else {
    return true;
  }
  Fail(kErrUnmatchedClose, name);
  return false;
}

bool CReportDefinition::ItemAttribute(CRepItem& item, std::u16string_view name,
                                      std::u16string_view value, bool has_value) {
  const LONG number = RepWtoi(value);
  if (Is(name, u"left")) {
    item.m_Rect.left = number;
  } else if (Is(name, u"right")) {
    item.m_Rect.right = number;
  } else if (Is(name, u"top")) {
    item.m_Rect.top = -number;
  } else if (Is(name, u"bottom")) {
    item.m_Rect.bottom = -number;
  } else if (Is(name, u"MLine", u"MultiLine")) {
    if (IsTrue(value)) item.m_MultiLine = 1;
  } else if (Is(name, u"CRFlag")) {
    item.m_CRFlag = IsTrue(value) ? 1 : 0;
  } else if (Is(name, u"face")) {
    if (value.size() >= 2) item.SetFace(value);
  } else if (Is(name, u"charset")) {
    item.SetCharSetName(value);
  } else if (Is(name, u"italic")) {
    if (IsTrue(value)) item.SetItalic(1);
  } else if (Is(name, u"bold")) {
    if (IsTrue(value)) item.SetBold(1);
  } else if (Is(name, u"underline")) {
    if (IsTrue(value)) item.SetUnderline(1);
  } else if (Is(name, u"border")) {
    if (IsTrue(value)) item.m_Border = 1;
  } else if (Is(name, u"penwidth", u"borderwidth")) {
    item.m_PenWidth = number;
    item.m_PenSet = 1;
  } else if (Is(name, u"align")) {
    if (Is(value, u"left")) item.m_Align = -1;
    if (Is(value, u"right")) item.m_Align = 1;
  } else if (Is(name, u"vmode")) {
    if (IsTrue(value)) item.m_VMode = 1;
  } else if (Is(name, u"valign")) {
    if (Is(value, u"top")) item.m_VAlign = -1;
    if (Is(value, u"bottom")) item.m_VAlign = 1;
    if (Is(value, u"center")) item.m_VAlign = 0;
  } else if (Is(name, u"dec")) {
    item.m_Dec = number;
  } else if (Is(name, u"decao")) {
    item.m_Dec = static_cast<LONG>(static_cast<ULONG>(number) | kDecAutoFlag);
  } else if (Is(name, u"mask")) {
    item.SetMask(value);
  } else if (Is(name, u"fontColor", u"ForeColor") || Is(name, u"FgColor", u"Color")) {
    item.SetFgColor(static_cast<COLORREF>(Colour(value)));
  } else if (Is(name, u"BackColor", u"BgColor")) {
    item.SetBgColor(static_cast<COLORREF>(Colour(value)));
  } else if (Is(name, u"BorderColor", u"PenColor")) {
    item.m_PenColor = static_cast<COLORREF>(Colour(value));
    item.m_PenSet = 1;
  } else if (Is(name, u"supplevel")) {
    item.m_SuppLevel = number;
  } else if (Is(name, u"size")) {
    item.SetFontSize(number);
  } else if (Is(name, u"marginex")) {
    item.m_MarginX = number;
  } else if (Is(name, u"penstyle", u"borderstyle")) {
    constexpr std::u16string_view kStyles[] = {u"solid", u"dash", u"dot", u"dashdot",
                                               u"dashdotdot"};
    for (LONG i = 0; i < 5; ++i) {
      if (Is(value, kStyles[i])) {
        item.m_PenStyle = i;
        item.m_PenSet = 1;
      }
    }
  } else {
    return false;
  }
  (void)has_value;
  return true;
}

bool CReportDefinition::BandId(ParseState& s, CRepItem& marker, const std::u16string& name,
                               const std::optional<std::u16string>& value) {
  const std::u16string_view id = value ? std::u16string_view(*value) : u"";
  LONG flag = kBandFlagDefault;
  marker.m_Type = kBandDefault;
  bool matched = false;
  for (const auto& row : kBandIds) {
    if (Is(id, row.a, row.b)) {
      marker.m_Type = row.type;
      flag = row.flag;
      matched = true;
      if (row.type == kBandDefault) marker.SetId(u"default");
      break;
    }
  }
  if (!matched && support::StartsWithNoCaseAscii(id, u"area")) {
    if (id.size() == 4) {
      Fail(kErrBadAttribute, name + u"=" + std::u16string(id) + u"\n");
      return false;
    }
    s.pending_null_rec = s.pending_fixed = s.pending_rec_cnt = 0;
    marker.m_Type = kBandArea;
    flag = kBandFlagArea;
    marker.SetId(id);
    marker.SetAreaNo(id);
  } else if (!matched) {
    marker.SetId(id);  // a named band
  }
  CRepInfo* target = s.inside_r ? m_RepInfoArray.GetAt(s.open_r) : &m_Main;
  if (target) target->m_BandFlags |= flag;
  return true;
}

bool CReportDefinition::Attribute(ParseState& s, const std::u16string& name,
                                  const std::optional<std::u16string>& value) {
  CRepItem* item = m_Items.GetAt(s.current);
  if (!item) {
    usable_ = false;
    Fail(kErrBadAttribute, std::nullopt);
    return false;
  }
  const std::u16string_view v = value ? std::u16string_view(*value) : u"";
  if (ItemAttribute(*item, name, v, value.has_value())) return true;

  const bool band = item->m_Kind == kKindBand;
  if (Is(name, u"id")) {
    if (band) return BandId(s, *item, name, value);
    item->SetId(v);
    if (item->m_Type == kItemColumn && item->m_Kind == kKindDrawing) item->SetColumnKey(v);
    if (item->m_Kind == kKindRegionBands || item->m_Kind == kKindRegionItems) {
      if (CRepInfo* region = m_RepInfoArray.GetLast()) region->m_Name = v;
    }
    return true;
  }
  if (band) {
    if (Is(name, u"NullRecFlag")) {
      if (IsTrue(v)) s.pending_null_rec = 1;
      return true;
    }
    if (Is(name, u"FixedFlag")) {
      if (IsTrue(v)) s.pending_fixed = 1;
      return true;
    }
    if (Is(name, u"PageSkip")) {
      if (IsTrue(v)) item->m_PageSkip = 1;
      return true;
    }
    if (Is(name, u"RecCnt", u"Reccount")) {
      s.pending_rec_cnt = RepWtoi(v);
      return true;
    }
  }
  if (item->m_Kind == kKindRegionBands) {
    CRepInfo* region = m_RepInfoArray.GetLast();
    if (!region) return true;
    if (Is(name, u"masterdataid")) {
      region->MasterDataID = v;
    } else if (Is(name, u"detaildataid")) {
      region->DetailDataID = v;
    } else if (Is(name, u"headerprintdetaildataexist")) {
      region->m_HeaderPrintDetailDataExist = IsTrue(v) ? 1 : 0;
    } else if (Is(name, u"bandColumn")) {
      region->m_BandColumn = v;
    } else if (Is(name, u"BandSelection")) {
      region->m_BandSelection = v;
    } else if (Is(name, u"SuppColumn", u"SuppressColumns")) {
      region->m_SuppressColumns = v;
    }
    // MargineX and MargineY are accepted and not kept; other names are ignored.
    return true;
  }
  Fail(kErrBadAttribute, name + u"=" + (value ? *value : std::u16string(u"NULL")) + u"]\n");
  return false;
}

int CReportDefinition::ResolveLayout() {
  for (int b = 0; b < m_Bands.GetCount(); ++b) {
    CBandInfo* band = m_Bands[b];
    const CRepItem* marker = m_Items.GetAt(band->StartIndex);
    if (!marker) return 0;
    band->m_Width = marker->m_Rect.right - marker->m_Rect.left;
    band->m_Height = marker->m_Rect.bottom - marker->m_Rect.top;
  }
  for (int r = 0; r < m_RepInfoArray.GetCount(); ++r) {
    CRepInfo* region = m_RepInfoArray[r];
    if (region->m_ItemRegion) {
      if (const CRepItem* marker = m_Items.GetAt(region->m_Start)) region->m_Rect = marker->m_Rect;
    } else {
      // A region without a first band, or whose first band has no marker, cannot be laid
      // out.
      const CBandInfo* first = m_Bands.GetAt(region->m_Start);
      if (!first || !m_Items.GetAt(first->StartIndex)) return 0;
      if (const CRepItem* before = m_Items.GetAt(first->StartIndex - 1))
        region->m_Rect = before->m_Rect;
    }
    if (region->MasterDataID.empty()) region->MasterDataID = m_Main.MasterDataID;
    if (region->DetailDataID.empty()) region->DetailDataID = m_Main.DetailDataID;
    if (region->Prepare() == -3) return 0;
    region->CreateSubRep(m_Items, m_Bands, m_RepInfoArray);
  }
  m_Main.m_FirstPage = 0;
  m_Main.m_Start = 0;
  m_Main.m_End = m_Bands.GetCount();
  if (m_Main.m_BandFlags & kBandFlagArea) m_Main.m_NullRecFlag = 0;
  return 1;
}
