// The dataset page: its dialog, the five list editors, the enabling by Logical, the picked
// names of a design tool, and Apply.
#include "dataset/proppage/dataset_prop_page.h"

#include "dataset/control/dataset_control.h"
#include "dataset/proppage/dataset_expr_text.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/web/page.h"
#include "platform/win/controls.h"
#include "platform/win/list_view.h"
#include "platform/win/message_queue.h"
#include "support/ascii.h"

using namespace dataset_page;
using plat::CComBSTR;
using plat::CComPtr;
using plat::ComQuery;
using plat::win::DialogItem;
using plat::win::DialogTemplate;

namespace {

constexpr DWORD kVisible = WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kEdit = kVisible | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kCheck = kVisible | BS_AUTOCHECKBOX;
constexpr DWORD kButton = kVisible | BS_PUSHBUTTON;
constexpr DWORD kDropList = kVisible | CBS_DROPDOWNLIST | WS_VSCROLL;
constexpr DWORD kList = kVisible | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS;
constexpr DWORD kListStyles =
    LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP | LVS_EX_SUBITEMIMAGES | LVS_EX_GRIDLINES;

constexpr std::u16string_view kProtocols[] = {u"DataBuffer", u"NewPacket"};
constexpr std::u16string_view kKeys[] = {u"quarn_dataid4", u"quarn_dataid"};
constexpr std::u16string_view kSortTypes[] = {u"Ascending", u"Descending"};

// The option check boxes with their properties.
struct Option {
  int id;
  DISPID dispid;
  HRESULT (IDataSetU::*get)(BOOL*);
  HRESULT (IDataSetU::*put)(BOOL);
};
constexpr Option kOptions[] = {
    {kCacheLoad, DISPID_IDataSetU_CacheLoad, &IDataSetU::get_CacheLoad, &IDataSetU::put_CacheLoad},
    {kLogical, DISPID_IDataSetU_Logical, &IDataSetU::get_Logical, &IDataSetU::put_Logical},
    {kReadOnly, DISPID_IDataSetU_ReadOnly, &IDataSetU::get_ReadOnly, &IDataSetU::put_ReadOnly},
    {kSyncLoad, DISPID_IDataSetU_SyncLoad, &IDataSetU::get_SyncLoad, &IDataSetU::put_SyncLoad},
    {kUseChangeInfo, DISPID_IDataSetU_UseChangeInfo, &IDataSetU::get_UseChangeInfo,
     &IDataSetU::put_UseChangeInfo},
    {kUseFilter, DISPID_IDataSetU_UseFilter, &IDataSetU::get_UseFilter, &IDataSetU::put_UseFilter},
    {kUseUpdate, DISPID_IDataSetU_UseUpdate, &IDataSetU::get_UseUpdate, &IDataSetU::put_UseUpdate},
    {kViewDeletedRow, DISPID_IDataSetU_ViewDeletedRow, &IDataSetU::get_ViewDeletedRow,
     &IDataSetU::put_ViewDeletedRow},
};

// The texts with their hidden edits.
// (Written back in this order by Apply.)
struct TextProperty {
  int id;
  DISPID dispid;
  HRESULT (IDataSetU::*get)(BSTR*);
};
constexpr TextProperty kTexts[] = {
    {kDataIdText, DISPID_IDataSetU_DataID, &IDataSetU::get_DataID},
    {kGroupExprText, DISPID_IDataSetU_GroupExpr, &IDataSetU::get_GroupExpr},
    {kSortExprText, DISPID_IDataSetU_SortExpr, &IDataSetU::get_SortExpr},
    {kSubsumExprText, DISPID_IDataSetU_SubsumExpr, &IDataSetU::get_SubsumExpr},
};

constexpr int kUrlControls[] = {kServer,         kAgent,         kKey,      kServiceId,
                                kVariableList,   kVariableId,    kVariable, kVariableAdd,
                                kVariableModify, kVariableDelete};
constexpr int kGroupControls[] = {kYList, kYColumn, kYAdd, kYModify, kYDelete, kGroupColumn,
                                  kXList, kXColumn, kXAdd, kXModify, kXDelete};
// The fields that take a name picked in a design tool.
constexpr int kPickFields[] = {kVariableId, kYColumn, kXColumn, kSortColumn, kColumnIds};

// The editors in order: variables, Y columns, X columns, sort keys, subtotal levels.
enum Editor { kVariables, kYColumns, kXColumns, kSortKeys, kLevels };

std::u16string StripSlash(std::u16string_view text) {
  if (!text.empty() && text.front() == u'/') text.remove_prefix(1);
  return std::u16string(text);
}

std::u16string ServicePath(const DataSetPick& pick) {
  std::u16string path = pick.first_segment;
  if (!pick.first_segment.empty() && !pick.second_segment.empty()) path += u"/";
  path += pick.second_segment;
  size_t dot = pick.file_name.rfind(u'.');
  std::u16string_view ext =
      dot == std::u16string::npos ? u"" : std::u16string_view(pick.file_name).substr(dot + 1);
  bool page = support::EqualNoCaseAscii(ext, u"JSP") || support::EqualNoCaseAscii(ext, u"ASPX");
  path += page ? u"/" : (pick.second_segment.empty() ? u"/" : u".");
  return StripSlash(path + pick.file_name);
}

}  // namespace

HRESULT RegisterLuDataSetUPropPage() {
  return plat::RegisterComClassOf<CDataSetPropPage>(
      CLSID_LuDataSetUPropPage, u"Data.LuDataSetUPropPage.1", u"Data.LuDataSetUPropPage",
      u"LuDataSetUPropPage Class");
}

const DialogTemplate& CDataSetPropPage::Template() const {
  static const DialogTemplate page = [] {
    DialogTemplate t;
    t.cx = 280;
    t.cy = 398;
    auto edit = [](int id, short x, short y, short cx) {
      return DialogItem{u"Edit", u"", id, kEdit, 0, x, y, cx, 12, {}};
    };
    auto button = [](int id, std::u16string_view text, short x, short y) {
      return DialogItem{u"Button", std::u16string(text), id, kButton, 0, x, y, 36, 13, {}};
    };
    auto hidden = [](int id) {
      return DialogItem{u"Edit", u"", id, WS_BORDER | ES_AUTOHSCROLL, 0, 0, 0, 6, 12, {}};
    };
    t.items = {
        {u"Button", u"Option", -1, WS_VISIBLE | BS_GROUPBOX, 0, 5, 3, 270, 50, {}},
        {u"Button", u"CacheLoad", kCacheLoad, kCheck, 0, 10, 13, 60, 10, {}},
        {u"Button", u"Logical", kLogical, kCheck, 0, 75, 13, 60, 10, {}},
        {u"Button", u"SyncLoad", kSyncLoad, kCheck, 0, 140, 13, 60, 10, {}},
        {u"Button", u"ReadOnly", kReadOnly, kCheck, 0, 205, 13, 60, 10, {}},
        {u"Button", u"UseChangeInfo", kUseChangeInfo, kCheck, 0, 10, 26, 60, 10, {}},
        {u"Button", u"UseFilter", kUseFilter, kCheck, 0, 75, 26, 60, 10, {}},
        {u"Button", u"UseUpdate", kUseUpdate, kCheck, 0, 140, 26, 60, 10, {}},
        {u"Button", u"ViewDeletedRow", kViewDeletedRow, kCheck, 0, 205, 26, 65, 10, {}},
        {u"ComboBox", u"", kProtocol, kDropList, 0, 10, 38, 80, 50, {}},
        {u"Button", u"DataID", -1, WS_VISIBLE | BS_GROUPBOX, 0, 5, 56, 270, 120, {}},
        {u"ComboBox",
         u"",
         kDataIdList,
         kVisible | CBS_DROPDOWN | WS_VSCROLL,
         0,
         10,
         66,
         120,
         60,
         {}},
        edit(kServer, 10, 82, 120),
        edit(kAgent, 140, 82, 130),
        {u"ComboBox", u"", kKey, kDropList, 0, 10, 98, 80, 50, {}},
        edit(kServiceId, 100, 98, 170),
        {WC_LISTVIEWW, u"", kVariableList, kList, 0, 10, 114, 150, 58, {}},
        edit(kVariableId, 165, 114, 105),
        edit(kVariable, 165, 130, 105),
        button(kVariableAdd, u"Add", 165, 150),
        button(kVariableModify, u"Modify", 202, 150),
        button(kVariableDelete, u"Delete", 239, 150),
        {u"Button", u"GroupExpr", -1, WS_VISIBLE | BS_GROUPBOX, 0, 5, 178, 270, 74, {}},
        {WC_LISTVIEWW, u"", kYList, kList, 0, 10, 188, 80, 44, {}},
        edit(kYColumn, 10, 235, 80),
        edit(kGroupColumn, 100, 188, 80),
        {WC_LISTVIEWW, u"", kXList, kList, 0, 190, 188, 80, 44, {}},
        edit(kXColumn, 190, 235, 80),
        button(kYAdd, u"Add", 100, 204),
        button(kYModify, u"Modify", 100, 218),
        button(kYDelete, u"Delete", 100, 232),
        button(kXAdd, u"Add", 140, 204),
        button(kXModify, u"Modify", 140, 218),
        button(kXDelete, u"Delete", 140, 232),
        {u"Button", u"SortExpr", -1, WS_VISIBLE | BS_GROUPBOX, 0, 5, 254, 270, 66, {}},
        {WC_LISTVIEWW, u"", kSortList, kList, 0, 10, 264, 150, 52, {}},
        {u"ComboBox", u"", kSortType, kDropList, 0, 165, 264, 105, 50, {}},
        edit(kSortColumn, 165, 280, 105),
        button(kSortAdd, u"Add", 165, 300),
        button(kSortModify, u"Modify", 202, 300),
        button(kSortDelete, u"Delete", 239, 300),
        {u"Button", u"SubsumExpr", -1, WS_VISIBLE | BS_GROUPBOX, 0, 5, 322, 270, 72, {}},
        {u"Button", u"Total", kTotal, kCheck, 0, 10, 332, 40, 10, {}},
        {WC_LISTVIEWW, u"", kSubsumList, kList, 0, 10, 344, 150, 46, {}},
        {u"Edit", u"", kLevel, kEdit | ES_NUMBER, 0, 165, 332, 30, 12, {}},
        edit(kColumnIds, 200, 332, 70),
        button(kSubsumAdd, u"Add", 165, 376),
        button(kSubsumModify, u"Modify", 202, 376),
        button(kSubsumDelete, u"Delete", 239, 376),
        hidden(kDataIdText),
        hidden(kGroupExprText),
        hidden(kSortExprText),
        hidden(kSubsumExprText),
    };
    return t;
  }();
  return page;
}

void CDataSetPropPage::OnInitDialog() {
  editors_ = {
      {kVariableList, {kVariableId, kVariable}, kVariableAdd, kVariableModify, kVariableDelete, {}},
      {kYList, {kYColumn}, kYAdd, kYModify, kYDelete, {}},
      {kXList, {kXColumn}, kXAdd, kXModify, kXDelete, {}},
      {kSortList, {kSortType, kSortColumn}, kSortAdd, kSortModify, kSortDelete, {}},
      {kSubsumList, {kLevel, kColumnIds}, kSubsumAdd, kSubsumModify, kSubsumDelete, {}},
  };
  loading_ = true;
  FillCombo(kProtocol, kProtocols);
  SelectCombo(kProtocol, 0);
  FillCombo(kKey, kKeys);
  SelectCombo(kKey, 0);
  FillCombo(kSortType, kSortTypes);
  SelectCombo(kSortType, 0);
  const std::pair<int, std::vector<std::pair<std::u16string_view, int>>> columns[] = {
      {kVariableList, {{u"Input Variable ID", 120}, {u"Input Variable", 110}}},
      {kYList, {{u"YColumn", 120}}},
      {kXList, {{u"XColumn", 120}}},
      {kSortList, {{u"Sort Type", 110}, {u"ColumnID", 120}}},
      {kSubsumList, {{u"Level", 55}, {u"ColumnIDs", 155}}},
  };
  for (const auto& [list, titles] : columns) {
    SendMessageW(Item(list), LVM_SETEXTENDEDLISTVIEWSTYLE, 0, kListStyles);
    for (auto [title, width] : titles) plat::win::ListViewAddColumn(Item(list), title, width);
  }
  for (const TextProperty& text : kTexts) SendMessageW(Item(text.id), EM_LIMITTEXT, 0, 0);

  // The datasets of the page being designed, for a logical dataset's source.
  ClearCombo(kDataIdList);
  CComPtr<IOleClientSite> site = Objects().empty() ? nullptr : ClientSiteOf(Objects()[0]);
  plat::web::ClientSite* page_site = plat::web::ClientSite::FromSite(site);
  if (plat::web::Document* document = page_site ? page_site->GetDocument() : nullptr) {
    for (size_t i = 0; i < document->ElementCount(); ++i) {
      plat::web::Element* element = document->Item(i);
      if (element && ComQuery<IDataSetU>(element->Object()))
        AddComboItem(kDataIdList, element->Id());
    }
  }
  Refresh(-1);
  EnableByLogical();
  ParseTexts();
  loading_ = false;
}

void CDataSetPropPage::Refresh(DISPID id) {
  if (Objects().empty() || !Dialog()) return;
  CComPtr<IDataSetU> dataset = ComQuery<IDataSetU>(Objects()[0]);
  if (!dataset) return;
  const bool was_loading = loading_;
  loading_ = true;
  for (const Option& option : kOptions) {
    if (id != -1 && id != option.dispid) continue;
    BOOL value = FALSE;
    (dataset.get()->*option.get)(&value);
    SetChecked(option.id, value != FALSE);
  }
  if (id == -1 || id == DISPID_IDataSetU_Protocol) {
    SHORT protocol = 0;
    dataset->get_Protocol(&protocol);
    SelectCombo(kProtocol, protocol);
  }
  for (const TextProperty& text : kTexts) {
    if (id != -1 && id != text.dispid) continue;
    CComBSTR value;
    (dataset.get()->*text.get)(&value);
    SetText(text.id, value.view());
  }
  loading_ = was_loading;
}

void CDataSetPropPage::EnableByLogical() {
  const bool logical = Checked(kLogical);
  Enable(kDataIdList, logical);
  Enable(kGroupControls, logical);
  Enable(kUrlControls, !logical);
}

void CDataSetPropPage::ParseTexts() {
  const std::u16string data_id = Text(kDataIdText);
  DataSetUrl url;
  if (Checked(kLogical)) {
    SetText(kDataIdList, data_id);
  } else if (ParseDataSetUrl(data_id, &url)) {
    SetText(kServer, url.server);
    SetText(kAgent, url.agent);
    SelectCombo(kKey, url.key);
    SetText(kServiceId, url.service_id);
    for (auto& [name, value] : url.variables) editors_[kVariables].rows.push_back({name, value});
  }
  GroupExpr group;
  if (ParseGroupExpr(Text(kGroupExprText), &group)) {
    for (auto& y : group.y_columns) editors_[kYColumns].rows.push_back({y});
    SetText(kGroupColumn, group.group_column);
    for (auto& x : group.x_columns) editors_[kXColumns].rows.push_back({x});
  }
  std::vector<SortKey> keys;
  if (ParseSortExpr(Text(kSortExprText), &keys)) {
    for (auto& key : keys) {
      editors_[kSortKeys].rows.push_back(
          {std::u16string(kSortTypes[key.descending ? 1 : 0]), key.column});
    }
  }
  SubsumExpr subsum = ParseSubsumExpr(Text(kSubsumExprText));
  SetChecked(kTotal, subsum.total);
  for (auto& level : subsum.levels) editors_[kLevels].rows.push_back({level.level, level.columns});
  for (const ListEditor& editor : editors_) ShowList(editor);
}

void CDataSetPropPage::ShowList(const ListEditor& editor) {
  HWND list = Item(editor.list);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  for (const auto& row : editor.rows) plat::win::ListViewInsertRow(list, -1, row);
}

void CDataSetPropPage::RecomposeDataId() {
  if (loading_) return;
  if (Checked(kLogical)) {
    SetText(kDataIdText, Text(kDataIdList));
    return;
  }
  DataSetUrl url;
  url.server = Text(kServer);
  url.agent = Text(kAgent);
  url.key = ComboSelection(kKey) == 1 ? 1 : 0;
  url.service_id = Text(kServiceId);
  for (const auto& row : editors_[kVariables].rows) url.variables.emplace_back(row[0], row[1]);
  if (std::optional<std::u16string> text = ComposeDataSetUrl(url)) SetText(kDataIdText, *text);
}

void CDataSetPropPage::RewriteText(const ListEditor& editor) {
  if (&editor == &editors_[kVariables]) return RecomposeDataId();
  if (&editor == &editors_[kYColumns] || &editor == &editors_[kXColumns]) {
    GroupExpr group;
    for (const auto& row : editors_[kYColumns].rows) group.y_columns.push_back(row[0]);
    group.group_column = Text(kGroupColumn);
    for (const auto& row : editors_[kXColumns].rows) group.x_columns.push_back(row[0]);
    SetText(kGroupExprText, ComposeGroupExpr(group));
  } else if (&editor == &editors_[kSortKeys]) {
    std::vector<SortKey> keys;
    for (const auto& row : editor.rows) keys.push_back({row[0] == kSortTypes[1], row[1]});
    SetText(kSortExprText, ComposeSortExpr(keys));
  } else {
    SubsumExpr subsum;
    subsum.total = Checked(kTotal);
    for (const auto& row : editor.rows) subsum.levels.push_back({row[0], row[1]});
    SetText(kSubsumExprText, ComposeSubsumExpr(subsum));
  }
}

void CDataSetPropPage::ListCommand(ListEditor& editor, int id) {
  std::vector<std::u16string> cells;
  for (int field : editor.fields) {
    cells.push_back(field == kSortType
                        ? std::u16string(kSortTypes[ComboSelection(kSortType) == 1 ? 1 : 0])
                        : Text(field));
  }
  // The field a row cannot be without: the id, the column, the column ids of a level (a
  // level itself may be empty); a sort key needs its type and column alike.
  const bool complete = &editor == &editors_[kLevels]     ? !cells[1].empty()
                        : &editor == &editors_[kSortKeys] ? !cells[0].empty() && !cells[1].empty()
                                                          : !cells[0].empty();
  const bool have_row =
      editor.selected >= 0 && static_cast<size_t>(editor.selected) < editor.rows.size();
  if (id == editor.add) {
    if (!complete) return;
    editor.rows.push_back(std::move(cells));
  } else if (id == editor.modify) {
    if (!have_row || !complete) return;
    editor.rows[static_cast<size_t>(editor.selected)] = std::move(cells);
  } else {
    if (!have_row) return;
    editor.rows.erase(editor.rows.begin() + editor.selected);
  }
  ShowList(editor);
  RewriteText(editor);
  editor.selected = -1;
  SetDirty(true);
}

void CDataSetPropPage::OnCommand(int id, WORD code) {
  for (ListEditor& editor : editors_) {
    if ((id == editor.add || id == editor.modify || id == editor.remove) && code == BN_CLICKED) {
      return ListCommand(editor, id);
    }
  }
  for (int field : kPickFields) {
    if (id == field && (code == EN_SETFOCUS || code == CBN_SETFOCUS)) focused_field_ = id;
  }
  if (id == kColumnIds && code == EN_KILLFOCUS) {
    column_ids_selection_ = static_cast<DWORD>(SendMessageW(Item(kColumnIds), EM_GETSEL, 0, 0));
  }
  if (loading_) return;
  switch (id) {
    case kCacheLoad:
    case kReadOnly:
    case kSyncLoad:
    case kViewDeletedRow:
    case kUseFilter:
    case kUseUpdate:
    case kUseChangeInfo:
      if (code == BN_CLICKED) SetDirty(true);
      return;
    case kLogical:
      if (code != BN_CLICKED) return;
      EnableByLogical();
      RecomposeDataId();
      SetDirty(true);
      return;
    case kTotal:
      if (code != BN_CLICKED) return;
      RewriteText(editors_[kLevels]);
      SetDirty(true);
      return;
    case kProtocol:
      if (code == CBN_SELCHANGE) SetDirty(true);
      return;
    case kServer:
    case kAgent:
    case kServiceId:
      if (code != EN_CHANGE) return;
      RecomposeDataId();
      SetDirty(true);
      return;
    case kKey:
    case kDataIdList:
      if (code != CBN_SELCHANGE && code != CBN_EDITCHANGE) return;
      RecomposeDataId();
      SetDirty(true);
      return;
    case kGroupColumn:
      if (code != EN_CHANGE) return;
      RewriteText(editors_[kYColumns]);
      SetDirty(true);
      return;
    case kDataIdText:
    case kGroupExprText:
    case kSortExprText:
    case kSubsumExprText:
      if (code == EN_CHANGE) SetDirty(true);
      return;
    default:
      return;
  }
}

void CDataSetPropPage::OnNotify(const NMHDR& header) {
  if (header.code != NM_CLICK) return;
  for (ListEditor& editor : editors_) {
    if (header.idFrom != static_cast<UINT_PTR>(editor.list)) continue;
    int row = reinterpret_cast<const NMITEMACTIVATE&>(header).iItem;
    editor.selected = row >= 0 && static_cast<size_t>(row) < editor.rows.size() ? row : -1;
    if (editor.selected < 0) return;
    const auto& cells = editor.rows[static_cast<size_t>(row)];
    for (size_t i = 0; i < editor.fields.size() && i < cells.size(); ++i) {
      if (editor.fields[i] == kSortType) {
        SelectCombo(kSortType, cells[i] == kSortTypes[1] ? 1 : 0);
      } else {
        SetText(editor.fields[i], cells[i]);
      }
    }
    return;
  }
}

HRESULT CDataSetPropPage::OnRecord(const plat::win::DesignToolRecord& record) {
  auto* pick = dynamic_cast<const DataSetPick*>(&record);
  if (!pick) return S_FALSE;
  auto chosen = [&](const std::vector<std::u16string>& names) -> std::optional<std::u16string> {
    if (pick->chosen < 0 || static_cast<size_t>(pick->chosen) >= names.size()) return std::nullopt;
    return names[static_cast<size_t>(pick->chosen)];
  };
  if (pick->kind == 1) {
    if (focused_field_ != 0) {
      if (auto name = chosen(pick->first_names)) SetText(focused_field_, *name);
    }
    SetText(kAgent, ServicePath(*pick));
  } else if (focused_field_ == kVariableId && pick->mode == -1) {
    if (auto name = chosen(pick->second_names)) SetText(kVariableId, *name);
  } else if (focused_field_ == kColumnIds && pick->mode != -1) {
    if (auto name = chosen(pick->second_names)) {
      // The name takes the place of the selection the field had, between ":" separators.
      std::u16string text = Text(kColumnIds);
      size_t start = std::min<size_t>(LOWORD(column_ids_selection_), text.size());
      size_t end = std::clamp<size_t>(HIWORD(column_ids_selection_), start, text.size());
      std::u16string before = text.substr(0, start), after = text.substr(end);
      while (!before.empty() && before.back() == u':') before.pop_back();
      while (!after.empty() && after.front() == u':') after.erase(0, 1);
      std::u16string joined = before;
      if (!joined.empty()) joined += u":";
      joined += *name;
      if (!after.empty()) joined += u":" + after;
      SetText(kColumnIds, joined);
    }
  } else if (focused_field_ != 0 && pick->mode != -1) {
    if (auto name = chosen(pick->first_names)) SetText(focused_field_, *name);
  }
  SetText(kServer, u"http://" + StripSlash(pick->host));
  SetText(kServiceId, StripSlash(pick->file_name));
  return S_OK;
}

HRESULT CDataSetPropPage::ApplyToObjects() {
  std::vector<std::pair<const Option*, BOOL>> options;
  for (const Option& option : kOptions) options.emplace_back(&option, Checked(option.id) ? -1 : 0);
  const SHORT protocol = static_cast<SHORT>(ComboSelection(kProtocol));
  std::vector<std::u16string> texts;
  for (const TextProperty& text : kTexts) texts.push_back(Text(text.id));
  for (auto& object : Objects()) {
    CComPtr<IDataSetU> dataset = ComQuery<IDataSetU>(object);
    if (!dataset) return ReportPutFailure(E_NOINTERFACE);
    HRESULT hr = S_OK;
    // The order of the switches: CacheLoad, Logical, Protocol, ReadOnly, SyncLoad, the rest.
    for (size_t i = 0; i < options.size() && SUCCEEDED(hr); ++i) {
      hr = (dataset.get()->*options[i].first->put)(options[i].second);
      if (SUCCEEDED(hr) && options[i].first->id == kLogical) hr = dataset->put_Protocol(protocol);
    }
    if (SUCCEEDED(hr)) hr = dataset->put_DataID(CComBSTR(texts[0].c_str()));
    if (SUCCEEDED(hr)) hr = dataset->put_GroupExpr(CComBSTR(texts[1].c_str()));
    if (SUCCEEDED(hr)) hr = dataset->put_SortExpr(CComBSTR(texts[2].c_str()));
    if (SUCCEEDED(hr)) hr = dataset->put_SubsumExpr(CComBSTR(texts[3].c_str()));
    if (FAILED(hr)) return ReportPutFailure(hr);
  }
  return S_OK;
}
