// The PlexMap compiler: gives the reader's events their meaning through keyword tables
// (MAIN, DEFINE, VARIABLE, DESCRIPTION, element, START/END/DESC, LIST, TEXT) and fills the
// compiled table's tree. Errors stop compiling with a message and the reader's line and column.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"
#include "runtime/base/path_tree.h"
#include "runtime/convert/map_reader.h"

// Results of Attach.
constexpr int kMapAttachOk = 0;
constexpr int kMapAttachNoTree = 30;
constexpr int kMapAttachNoReader = 31;
constexpr int kMapAttachNoStack = 32;

// Depth of the keyword stack.
constexpr size_t kMapKeywordStackDepth = 40;

// The reader's class table for mapping tables: line ends never end anything.
extern const PlexMapClassEntry kPlexMapTableClasses[];

// Decodes "#" escapes: "##" is "#", "#" and two characters the character of that hexadecimal
// code; a "#" with fewer than two characters after it ends the text, as does a decoded NUL.
std::u16string DecodeMapEscapes(std::u16string_view text);

// The text a TEXT item "@/NIMBREL_HOST" stands for: "http://<broker host>:<broker port>".
std::u16string NimbrelHostText();

namespace plexmap_detail {
struct KeywordTable;
struct KeywordEntry;
}  // namespace plexmap_detail

class CPlexMapCompiler {
 public:
  CPlexMapCompiler() = default;
  ~CPlexMapCompiler() = default;  // frees the reader without finishing it
  CPlexMapCompiler(const CPlexMapCompiler&) = delete;
  CPlexMapCompiler& operator=(const CPlexMapCompiler&) = delete;

  // Binds the compiler to a table tree made by CPlexMapTable::CreateRoots.
  int Attach(CPathTree* tree);
  // Feeds the whole text. 1 when a handler reported an error (ErrorText, Line, Column), else 0.
  int CompileText(const char* bytes, size_t length);
  // Finishes the reader and frees it and the keyword stack.
  void Reset();

  std::string ErrorText() const;
  int Line() const;
  int Column() const;
  // "[line:column] message", the form callers put behind their own text.
  std::string FormatError() const;
  // What the text left open where it ended (see CPlexMapReader::Unclosed).
  bool Unclosed(std::string* what, int* line) const;

  // Handler actions.
  enum Action { kOpen, kClose, kValue, kItem };
  using Handler = int (CPlexMapCompiler::*)(Action action, const plexmap_detail::KeywordEntry* e,
                                            std::u16string_view name, std::u16string_view value,
                                            WCHAR assign);

  int DescriptionHandler(Action, const plexmap_detail::KeywordEntry*, std::u16string_view,
                         std::u16string_view, WCHAR);
  int DefineHandler(Action, const plexmap_detail::KeywordEntry*, std::u16string_view,
                    std::u16string_view, WCHAR);
  int VariableHandler(Action, const plexmap_detail::KeywordEntry*, std::u16string_view,
                      std::u16string_view, WCHAR);
  int ElementHandler(Action, const plexmap_detail::KeywordEntry*, std::u16string_view,
                     std::u16string_view, WCHAR);
  int DescHandler(Action, const plexmap_detail::KeywordEntry*, std::u16string_view,
                  std::u16string_view, WCHAR);
  int ListHandler(Action, const plexmap_detail::KeywordEntry*, std::u16string_view,
                  std::u16string_view, WCHAR);
  int TextHandler(Action, const plexmap_detail::KeywordEntry*, std::u16string_view,
                  std::u16string_view, WCHAR);

 private:
  static int OnReaderEvent(CPlexMapReader* reader, unsigned char byte, int kind, int sub_kind,
                           std::string_view text, std::string_view text2, void* user);
  int OnEvent(int kind, int sub_kind, std::string_view text, std::string_view text2);
  int OpenGroup(std::u16string_view name);
  int CloseGroup(std::u16string_view word, std::u16string_view group);
  int Call(const plexmap_detail::KeywordTable* table, Action action,
           const plexmap_detail::KeywordEntry* entry, std::u16string_view name,
           std::u16string_view value, WCHAR assign);
  int Fail(std::string_view message);
  PathTreeNode* Parent(PathTreeNode* node) const;
  // Makes the current node's parent current; Fail(message) when it has none.
  int MoveToParent(std::string_view message);
  std::u16string Widen(std::string_view text) const;

  std::unique_ptr<CPlexMapReader> reader_;
  std::vector<const plexmap_detail::KeywordTable*> keyword_stack_;
  const plexmap_detail::KeywordTable* current_table_ = nullptr;
  PathTreeNode* current_node_ = nullptr;
  CPathTree* tree_ = nullptr;
  bool attached_ = false;
};
