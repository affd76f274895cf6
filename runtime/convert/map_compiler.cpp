// The PlexMap compiler. Each keyword table names its group in entry 0 and carries the handler
// that receives the group's open and close and every item and value inside it; an entry with
// a sub-table opens that table when its name stands before "= (".
#include "runtime/convert/map_compiler.h"

#include <charconv>
#include <cstdio>
#include <new>
#include <span>

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/sys/settings.h"
#include "platform/text/code_page.h"
#include "runtime/base/str_conv.h"
#include "runtime/convert/map_table.h"

namespace plexmap_detail {

struct KeywordEntry {
  const char* name;  // up to 31 characters; "@..." matches any word
  int kind;
  const KeywordTable* sub;
};

struct KeywordTable {
  const char* name;  // entry 0: the group's name
  CPlexMapCompiler::Handler handler;
  std::span<const KeywordEntry> entries;  // entries 1 onwards
};

}  // namespace plexmap_detail

namespace {

using plexmap_detail::KeywordEntry;
using plexmap_detail::KeywordTable;
using C = CPlexMapCompiler;

// Keyword kinds.
enum : int {
  kKwDefine = 1,
  kKwDescription = 2,
  kKwElement = 3,
  kKwStart = 4,
  kKwDesc = 5,
  kKwEnd = 6,
  kKwBefore = 7,
  kKwAfter = 8,
  kKwOptional = 9,
  kKwType = 10,
  kKwUse = 11,
  kKwList = 12,
  kKwText = 13,
  kKwName = 14,
  kKwTarget = 15,
  kKwSub = 16,
  kKwSpace = 17,
  kKwSymValue = 18,
  kKwNoText = 19,
  kKwIsLast = 20,
  kKwJmp = 21,
  kKwInvertList = 22,
  kKwPlexoPrefix = 23,
  kKwPlexoSuffix = 24,
  kKwZorfPrefix = 25,
  kKwZorfSuffix = 26,
  kKwStyleAttrName = 27,
  kKwStyleElement = 28,
  kKwArflap = 29,
  kKwVariableName = 30,
  kKwVariable = 31,
  kKwUnicodePage = 32,
};

constexpr uint32_t kElementBuckets = 10;

// Messages of the compiler.
constexpr char kNotExistGroup[] = "Not Exist Group.";
constexpr char kUnmatchGroup[] = "UnMatch Group Brace. (%s:%s)";
constexpr char kNoDescriptionNode[] = "Not Exist Description Node.";
constexpr char kNoParentOfDescription[] = "Not Exist Parent Node Of Description";
constexpr char kNoParentOfDefine[] = "Not Exist Parent Node Of Description.";
constexpr char kTableCreate[] = "Error... Table Create";
constexpr char kUseMissing[] = "Using a USE Does Not Exist Path Node";
constexpr char kJmpMissing[] = "Using a JMP Does Not Exist Path Node ";
constexpr char kHashDataType[] = "Hash Data Type Is Not Normal.";
constexpr char kUnknownDescType[] = "Unknown Desc Type";
constexpr char kTooDeep[] = "Nesting Too Deep.";

extern const KeywordTable kMain, kDescription, kElement, kStart, kEnd, kDescTable, kList, kText,
    kDefine, kVariable;

constexpr KeywordEntry kMainEntries[] = {{"DESCRIPTION", kKwDescription, &kDescription},
                                         {"DEFINE", kKwDefine, &kDefine}};
constexpr KeywordEntry kDescriptionEntries[] = {{"@EL_NAME", kKwElement, &kElement}};
constexpr KeywordEntry kElementEntries[] = {
    {"START", kKwStart, &kStart},   {"DESC", kKwDesc, &kDescTable}, {"END", kKwEnd, &kEnd},
    {"SUB", kKwSub, &kElement},     {"USE", kKwUse, nullptr},       {"NOTEXT", kKwNoText, nullptr},
    {"ISLAST", kKwIsLast, nullptr}, {"TARGET", kKwTarget, nullptr}, {"JMP", kKwJmp, nullptr},
    {"ARFLAP", kKwArflap, nullptr}};
constexpr KeywordEntry kStartEndEntries[] = {{"TYPE", kKwType, nullptr},
                                             {"SYMVALUE", kKwSymValue, nullptr},
                                             {"TARGET", kKwTarget, nullptr},
                                             {"SPACE", kKwSpace, nullptr},
                                             {"INVERTLIST", kKwInvertList, nullptr},
                                             {"LIST", kKwList, &kList},
                                             {"TEXT", kKwText, &kText}};
constexpr KeywordEntry kDescEntries[] = {
    {"BEFORE", kKwBefore, nullptr},     {"AFTER", kKwAfter, nullptr},
    {"OPTIONAL", kKwOptional, nullptr}, {"TYPE", kKwType, nullptr},
    {"SYMVALUE", kKwSymValue, nullptr}, {"TARGET", kKwTarget, nullptr},
    {"SPACE", kKwSpace, nullptr},       {"INVERTLIST", kKwInvertList, nullptr},
    {"LIST", kKwList, &kList},          {"TEXT", kKwText, &kText},
    {"DESC", kKwDesc, &kDescTable}};
constexpr KeywordEntry kNameEntries[] = {{"@NAME", kKwName, nullptr}};
constexpr KeywordEntry kDefineEntries[] = {{"PLEXO_PREFIX", kKwPlexoPrefix, nullptr},
                                           {"PLEXO_SUFFIX", kKwPlexoSuffix, nullptr},
                                           {"ZORF_LAP_PREFIX", kKwZorfPrefix, nullptr},
                                           {"ZORF_LAP_SUFFIX", kKwZorfSuffix, nullptr},
                                           {"STYLE_ATTRNAME", kKwStyleAttrName, nullptr},
                                           {"STYLE_ELEMENT", kKwStyleElement, nullptr},
                                           {"VARIABLE", kKwVariable, &kVariable},
                                           {"UNICODE_PAGE", kKwUnicodePage, nullptr},
                                           {"@EL_NAME", kKwElement, &kElement}};
constexpr KeywordEntry kVariableEntries[] = {{"@EL_NAME", kKwVariableName, nullptr}};

const KeywordTable kMain = {"MAIN", nullptr, kMainEntries};
const KeywordTable kDescription = {"DESCRIPTION", &C::DescriptionHandler, kDescriptionEntries};
const KeywordTable kElement = {"@EL_NAME", &C::ElementHandler, kElementEntries};
const KeywordTable kStart = {"START", &C::DescHandler, kStartEndEntries};
const KeywordTable kEnd = {"END", &C::DescHandler, kStartEndEntries};
const KeywordTable kDescTable = {"DESC", &C::DescHandler, kDescEntries};
const KeywordTable kList = {"LIST", &C::ListHandler, kNameEntries};
const KeywordTable kText = {"TEXT", &C::TextHandler, kNameEntries};
const KeywordTable kDefine = {"DEFINE", &C::DefineHandler, kDefineEntries};
const KeywordTable kVariable = {"VARIABLE", &C::VariableHandler, kVariableEntries};

WCHAR FoldAscii(WCHAR c) { return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c + 32) : c; }

bool EqualsNoCase(std::u16string_view a, const char* b) {
  const std::string_view n(b);
  if (a.size() != n.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(static_cast<unsigned char>(n[i]))) return false;
  }
  return true;
}

const KeywordEntry* Lookup(const KeywordTable* table, std::u16string_view word) {
  if (!table) return nullptr;
  for (const KeywordEntry& e : table->entries) {
    if (e.name[0] == '@' || EqualsNoCase(word, e.name)) return &e;
  }
  return nullptr;
}

std::u16string_view StripCaret(std::u16string_view name) {
  if (!name.empty() && name.front() == u'^') name.remove_prefix(1);
  return name;
}

int HexDigit(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  return (c & 0x0F) + ((c & 0x40) ? 9 : 0);
}

std::string Narrow(std::u16string_view text) {
  std::string out;
  if (text.empty()) return out;
  const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  if (n <= 0) return out;
  out.resize(static_cast<size_t>(n));
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

bool BeginsWithRaw(std::u16string_view text) {
  return !text.empty() && (text.front() == u'$' || text.front() == u'&');
}

std::u16string DecodeUnlessRaw(std::u16string_view text) {
  return BeginsWithRaw(text) ? std::u16string(text) : DecodeMapEscapes(text);
}

}  // namespace

const PlexMapClassEntry kPlexMapTableClasses[] = {{',', kMapClassSeparator, 0},
                                                  {' ', kMapClassSeparator, 0},
                                                  {'\t', kMapClassSeparator, 0},
                                                  {'=', kMapClassAssign, 0},
                                                  {':', kMapClassAssign, 0},
                                                  {'(', kMapClassOpen, 0},
                                                  {')', kMapClassClose, 0},
                                                  {'"', kMapClassQuote, 0},
                                                  {';', kMapClassEnd, 0},
                                                  {'#', kMapClassComment, 0},
                                                  {'\r', kMapClassDrop, 0},
                                                  {'\n', kMapClassDrop, 0},
                                                  {0, 0, 0}};

std::u16string DecodeMapEscapes(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    WCHAR c = text[i];
    if (c == u'#') {
      if (i + 1 < text.size() && text[i + 1] == u'#') {
        ++i;
      } else if (i + 2 < text.size()) {
        c = static_cast<WCHAR>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
        i += 2;
      } else {
        break;
      }
    }
    if (c == 0) break;
    out.push_back(c);
  }
  return out;
}

std::u16string NimbrelHostText() {
  const std::string host = plat::settings::Get("broker_host", "127.0.0.1");
  const std::string port_text = plat::settings::Get("broker_port", "50001");
  long port = 50001;
  std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  char buffer[320];
  std::snprintf(buffer, sizeof buffer, "http://%.255s:%ld", host.c_str(), port);
  std::u16string out;
  for (const char* p = buffer; *p; ++p) out.push_back(static_cast<unsigned char>(*p));
  return out;
}

int CPlexMapCompiler::Attach(CPathTree* tree) {
  if (!tree) return kMapAttachNoTree;
  reader_ = CPlexMapReader::Create(kPlexMapTableClasses, &CPlexMapCompiler::OnReaderEvent, this);
  if (!reader_) return kMapAttachNoReader;
  keyword_stack_.clear();
  keyword_stack_.reserve(kMapKeywordStackDepth);
  tree_ = tree;
  current_table_ = &kMain;
  current_node_ = tree->FindPath(u"/PLEXOS");
  attached_ = true;
  return kMapAttachOk;
}

int CPlexMapCompiler::CompileText(const char* bytes, size_t length) {
  if (!attached_ || !reader_) return 1;
  const int r = reader_->Feed(bytes, length, false);
  return (r == kMapStop6 || r == kMapStop7) ? 1 : 0;
}

void CPlexMapCompiler::Reset() {
  if (reader_) reader_->Finish();
  reader_.reset();
  keyword_stack_.clear();
  attached_ = false;
}

std::string CPlexMapCompiler::ErrorText() const { return reader_ ? reader_->ErrorText() : ""; }
int CPlexMapCompiler::Line() const { return reader_ ? reader_->Line() : 0; }
int CPlexMapCompiler::Column() const { return reader_ ? reader_->Column() : 0; }

bool CPlexMapCompiler::Unclosed(std::string* what, int* line) const {
  return reader_ && reader_->Unclosed(what, line);
}

std::string CPlexMapCompiler::FormatError() const {
  std::string out = "[";
  out += std::to_string(Line());
  out += ':';
  out += std::to_string(Column());
  out += "] ";
  out += ErrorText();
  return out;
}

int CPlexMapCompiler::OnReaderEvent(CPlexMapReader* /*reader*/, unsigned char /*byte*/, int kind,
                                    int sub_kind, std::string_view text, std::string_view text2,
                                    void* user) {
  return static_cast<CPlexMapCompiler*>(user)->OnEvent(kind, sub_kind, text, text2);
}

std::u16string CPlexMapCompiler::Widen(std::string_view text) const {
  std::u16string out;
  if (text.empty()) return out;
  CStrConv conv;
  WCHAR* wide = conv.ToWide(text.data(), static_cast<int>(text.size()));
  if (wide) {
    out = wide;
    CoTaskMemFree(wide);
  }
  return out;
}

int CPlexMapCompiler::OnEvent(int kind, int sub_kind, std::string_view text,
                              std::string_view text2) {
  int r = 0;
  switch (kind) {
    case kMapEventAssign:
      if (sub_kind == 1) {
        r = OpenGroup(Widen(text));
      } else {
        const std::u16string name = Widen(text);
        r = Call(current_table_, kValue, Lookup(current_table_, name), name, Widen(text2),
                 reader_->LastAssignChar());
      }
      break;
    case kMapEventItem: {
      const std::u16string word = Widen(text);
      r = Call(current_table_, kItem, Lookup(current_table_, word), word, {}, 0);
      break;
    }
    case kMapEventClose:
      r = CloseGroup(Widen(text), Widen(text2));
      break;
    default:
      break;
  }
  return r == 0 ? kMapGoOn : kMapStop7;
}

int CPlexMapCompiler::OpenGroup(std::u16string_view name) {
  const bool caret = !name.empty() && name.front() == u'^';
  const KeywordEntry* entry = caret ? Lookup(current_table_, u"SUB") : Lookup(current_table_, name);
  if (!entry || !entry->sub) return 0;  // an unknown group opens nothing
  if (keyword_stack_.size() >= kMapKeywordStackDepth) return Fail(kTooDeep);
  keyword_stack_.push_back(current_table_);
  current_table_ = entry->sub;
  return Call(current_table_, kOpen, entry, StripCaret(name), {}, 0);
}

int CPlexMapCompiler::CloseGroup(std::u16string_view word, std::u16string_view group) {
  if (keyword_stack_.empty()) return Fail(kNotExistGroup);
  const KeywordTable* closing = current_table_;
  current_table_ = keyword_stack_.back();
  keyword_stack_.pop_back();
  std::u16string expected;
  if (closing == &kElement) {
    if (const PlexMapElement* e = PlexMapElementOf(*tree_, current_node_)) expected = e->name;
  } else {
    for (const char* p = closing->name; *p; ++p) expected.push_back(static_cast<unsigned char>(*p));
  }
  const std::u16string_view written = StripCaret(group);
  if (!plat::EqualNoCaseAscii(expected, written)) {
    char message[600];
    std::snprintf(message, sizeof message, kUnmatchGroup, Narrow(expected).substr(0, 255).c_str(),
                  Narrow(written).substr(0, 255).c_str());
    return Fail(message);
  }
  return Call(closing, kClose, nullptr, word, {}, 0);
}

int CPlexMapCompiler::Call(const KeywordTable* table, Action action, const KeywordEntry* entry,
                           std::u16string_view name, std::u16string_view value, WCHAR assign) {
  if (!table || !table->handler) return 0;
  return (this->*(table->handler))(action, entry, name, value, assign);
}

int CPlexMapCompiler::Fail(std::string_view message) {
  if (reader_) reader_->SetErrorText(message);
  return 1;
}

PathTreeNode* CPlexMapCompiler::Parent(PathTreeNode* node) const {
  return node ? tree_->FindPath(u"../", node) : nullptr;
}

int CPlexMapCompiler::MoveToParent(std::string_view message) {
  PathTreeNode* parent = Parent(current_node_);
  if (!parent) return Fail(message);
  current_node_ = parent;
  return 0;
}

int CPlexMapCompiler::DescriptionHandler(Action action, const KeywordEntry*, std::u16string_view,
                                         std::u16string_view, WCHAR) {
  if (action == kOpen) {
    PathTreeNode* child = current_node_ ? tree_->FindPath(u"DESCRIPTION", current_node_) : nullptr;
    if (!child) return Fail(kNoDescriptionNode);
    current_node_ = child;
  } else if (action == kClose) {
    return MoveToParent(kNoParentOfDescription);
  }
  return 0;
}

int CPlexMapCompiler::DefineHandler(Action action, const KeywordEntry* entry, std::u16string_view,
                                    std::u16string_view value, WCHAR) {
  if (action == kOpen) {
    PathTreeNode* child = current_node_ ? tree_->FindPath(u"DEFINE", current_node_) : nullptr;
    if (!child) return Fail(kNoDescriptionNode);
    current_node_ = child;
    return 0;
  }
  if (action == kClose) {
    return MoveToParent(kNoParentOfDefine);
  }
  if (action != kValue || !entry) return 0;
  std::u16string stored;
  const char* name = entry->name;
  switch (entry->kind) {
    case kKwPlexoPrefix:
    case kKwPlexoSuffix:
    case kKwZorfPrefix:
    case kKwZorfSuffix:
      stored = DecodeMapEscapes(value);
      break;
    case kKwStyleAttrName:
    case kKwStyleElement:
      stored = value;
      break;
    case kKwUnicodePage:
      stored = value;
      name = "_UNICODE_PAGE";
      break;
    default:
      return 0;
  }
  std::u16string key;
  for (const char* p = name; *p; ++p) key.push_back(static_cast<unsigned char>(*p));
  // The first definition counts: a duplicate (8) is not an error.
  const int r = InsertPlexMapString(*tree_, current_node_, key, stored);
  return (r == kPathOk || r == kPathEntryExists) ? 0 : Fail(kTableCreate);
}

int CPlexMapCompiler::VariableHandler(Action action, const KeywordEntry*, std::u16string_view name,
                                      std::u16string_view value, WCHAR) {
  if (action != kValue || name.empty()) return 0;
  PathTreeNode* variables = tree_->FindPath(u"/PLEXOS/_VARIABLE");
  if (!variables) return Fail(kTableCreate);
  const int r = InsertPlexMapString(*tree_, variables, name, value);
  return (r == kPathOk || r == kPathEntryExists) ? 0 : Fail(kTableCreate);
}

int CPlexMapCompiler::ElementHandler(Action action, const KeywordEntry* entry,
                                     std::u16string_view name, std::u16string_view value, WCHAR) {
  if (action == kOpen) {
    // Names longer than a path component could never be found again.
    if (name.empty() || name.size() > kPathMaxComponent) return Fail(kTableCreate);
    const std::u16string node_name(name);
    PathTreeNode* node = nullptr;
    if (tree_->CreateNode(current_node_, node_name.c_str(), kElementBuckets, &node) != kPathOk) {
      return Fail(kTableCreate);
    }
    auto element = std::unique_ptr<PlexMapElement>(new (std::nothrow) PlexMapElement());
    if (!element) return Fail(kTableCreate);
    element->name = node_name;
    if (SetPlexMapElement(*tree_, node, std::move(element)) != kPathOk) return Fail(kTableCreate);
    current_node_ = node;
    return 0;
  }
  if (action == kClose) {
    return MoveToParent(kHashDataType);
  }
  if (!entry) return 0;
  PlexMapElement* element = PlexMapElementOf(*tree_, current_node_);
  if (!element) return Fail(kHashDataType);
  const bool has_value = action == kValue;
  switch (entry->kind) {
    case kKwTarget:
      if (has_value) element->target = std::u16string(value);
      break;
    case kKwNoText:
      element->notext = true;
      break;
    case kKwIsLast:
      element->islast = true;
      break;
    case kKwArflap:
      element->overlap = true;
      break;
    case kKwJmp: {
      if (!has_value) break;
      const std::u16string path = u"/PLEXOS" + std::u16string(value);
      PathTreeNode* target = tree_->FindPath(path.c_str());
      if (!target) return Fail(kJmpMissing);
      element->jump = target;
      break;
    }
    case kKwUse: {
      if (!has_value) break;
      const std::u16string path = u"/PLEXOS" + std::u16string(value);
      PathTreeNode* used = tree_->FindPath(path.c_str());
      if (!used) return Fail(kUseMissing);
      std::u16string link_name;
      if (const PlexMapElement* e = PlexMapElementOf(*tree_, used)) {
        link_name = e->name;
      } else {
        std::u16string_view p = path;
        while (!p.empty() && p.back() == u'/') p.remove_suffix(1);
        link_name = p.substr(p.find_last_of(u'/') + 1);
      }
      PathTreeNode* link = nullptr;
      if (link_name.empty() ||
          tree_->CreateNode(current_node_, link_name.c_str(), 1, &link) != kPathOk) {
        return Fail(kTableCreate);
      }
      auto record = std::unique_ptr<PlexMapElement>(new (std::nothrow) PlexMapElement());
      if (!record) return Fail(kTableCreate);
      record->name = link_name;
      record->use_link = used;
      if (SetPlexMapElement(*tree_, link, std::move(record)) != kPathOk) return Fail(kTableCreate);
      break;
    }
    default:
      break;
  }
  return 0;
}

int CPlexMapCompiler::DescHandler(Action action, const KeywordEntry* entry,
                                  std::u16string_view name, std::u16string_view value, WCHAR) {
  if (action == kOpen) {
    PlexMapElement* element = PlexMapElementOf(*tree_, current_node_);
    PlexMapDesc* parent_desc = element ? nullptr : PlexMapDescOf(*tree_, current_node_);
    if (!element && !parent_desc) return Fail(kHashDataType);
    std::u16string node_name(name);
    const int kind = entry ? entry->kind : kKwDesc;
    if (kind == kKwDesc) {
      const int number = element ? element->desc_count++ : parent_desc->nested_count++;
      for (char c : std::to_string(number)) node_name.push_back(static_cast<WCHAR>(c));
    }
    PathTreeNode* node = nullptr;
    if (tree_->CreateNode(current_node_, node_name.c_str(), kElementBuckets, &node) != kPathOk) {
      return Fail(kTableCreate);
    }
    auto desc = std::unique_ptr<PlexMapDesc>(new (std::nothrow) PlexMapDesc());
    if (!desc || SetPlexMapDesc(*tree_, node, std::move(desc)) != kPathOk) {
      return Fail(kTableCreate);
    }
    if (parent_desc) {
      parent_desc->nested.push_back(node);
    } else if (kind == kKwStart) {
      element->start = node;
    } else if (kind == kKwEnd) {
      element->end = node;
    } else {
      element->descs.push_back(node);
    }
    current_node_ = node;
    return 0;
  }
  if (action == kClose) {
    return MoveToParent(kHashDataType);
  }
  if (!entry) return 0;
  PlexMapDesc* desc = PlexMapDescOf(*tree_, current_node_);
  if (!desc) return Fail(kHashDataType);
  const bool has_value = action == kValue;
  switch (entry->kind) {
    case kKwType:
      if (EqualsNoCase(value, "array")) {
        desc->type = kDescArray;
      } else if (EqualsNoCase(value, "repeat")) {
        desc->type = kDescRepeat;
      } else if (EqualsNoCase(value, "style")) {
        desc->type = kDescStyle;
      } else {
        return Fail(kUnknownDescType);
      }
      break;
    case kKwSymValue: {
      struct Sym {
        const char* word;
        WCHAR open, close;
      };
      static constexpr Sym kSyms[] = {{"single", u'\'', u'\''},
                                      {"double", u'"', u'"'},
                                      {"small", u'(', u')'},
                                      {"middle", u'{', u'}'},
                                      {"big", u'[', u']'},
                                      {"gtlt", u'<', u'>'},
                                      {"single_auto", kSingleAutoQuote, kSingleAutoQuote}};
      desc->open_quote = desc->close_quote = 0;
      for (const Sym& s : kSyms) {
        if (EqualsNoCase(value, s.word)) {
          desc->open_quote = s.open;
          desc->close_quote = s.close;
        }
      }
      break;
    }
    case kKwTarget:
      if (has_value) desc->target = std::u16string(value);
      break;
    case kKwSpace:
      if (has_value) desc->space = DecodeMapEscapes(value);
      break;
    case kKwBefore:
    case kKwAfter:
      desc->placement = true;
      desc->before = entry->kind == kKwBefore;
      if (has_value && !value.empty()) {
        desc->placement_name = std::u16string(value);
      } else {
        desc->placement_name.reset();
      }
      break;
    case kKwOptional:
      desc->optional = true;
      break;
    case kKwInvertList:
      desc->invert = true;
      break;
    default:
      break;
  }
  return 0;
}

int CPlexMapCompiler::ListHandler(Action action, const KeywordEntry*, std::u16string_view name,
                                  std::u16string_view value, WCHAR) {
  if (action == kOpen) return 0;
  PlexMapDesc* desc = PlexMapDescOf(*tree_, current_node_);
  if (!desc) return Fail(kHashDataType);
  if (action == kClose) desc->list = true;
  if (name.empty()) return 0;
  const std::u16string key(name);
  if (action == kValue) {
    const std::u16string text(value);
    tree_->InsertEntry(current_node_, key.c_str(), text.c_str(),
                       static_cast<uint32_t>((text.size() + 1) * sizeof(WCHAR)), kPlexMapListType);
  } else {
    tree_->InsertEntry(current_node_, key.c_str(), nullptr, 0, kPlexMapListType);
  }
  return 0;  // a name listed twice keeps its first entry
}

int CPlexMapCompiler::TextHandler(Action action, const KeywordEntry*, std::u16string_view name,
                                  std::u16string_view value, WCHAR assign) {
  if (action == kOpen) return 0;
  if (action == kClose && name.empty()) return 0;
  PlexMapDesc* desc = PlexMapDescOf(*tree_, current_node_);
  if (!desc) return Fail(kHashDataType);
  PlexMapTextItem item;
  if (name == u"@/NIMBREL_HOST") {
    item.text = NimbrelHostText();
  } else {
    item.text = DecodeUnlessRaw(name);
  }
  if (action == kValue) {
    item.assign = assign;
    item.value = DecodeUnlessRaw(value);
  }
  desc->texts.push_back(std::move(item));
  return 0;
}
