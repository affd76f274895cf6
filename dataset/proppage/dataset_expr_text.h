// The dataset page's texts, each with the reader that fills the page's fields and lists and
// the writer that composes it back:
//   DataID      server "/" agent "?" key "=" service ["&" id "=" value]...
//   GroupExpr   Y1:Y2,group,X1:X2
//   SortExpr    +colA-colB            (Ascending "+", Descending "-")
//   SubsumExpr  total,1:colA:colB,colC (an optional "total", levels 1 to 9999)
// Searches for markers compare A to Z folded.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct DataSetUrl {
  std::u16string server;
  std::u16string agent;
  int key = 0;  // 0 "quarn_dataid4", 1 "quarn_dataid"
  std::u16string service_id;
  std::vector<std::pair<std::u16string, std::u16string>> variables;
};
// False when the text holds no "?quarn_dataid".
bool ParseDataSetUrl(std::u16string_view text, DataSetUrl* url);
// Nothing when server, agent or service id is empty (the DataID stays as it is); the
// variables end at the first one without an id.
std::optional<std::u16string> ComposeDataSetUrl(const DataSetUrl& url);

struct GroupExpr {
  std::vector<std::u16string> y_columns;
  std::u16string group_column;
  std::vector<std::u16string> x_columns;
};
// False unless the text holds exactly two commas.
bool ParseGroupExpr(std::u16string_view text, GroupExpr* expr);
std::u16string ComposeGroupExpr(const GroupExpr& expr);

struct SortKey {
  bool descending = false;
  std::u16string column;
};
// False unless the text holds a "+" or a "-"; blanks, tabs, CR and LF are dropped.
bool ParseSortExpr(std::u16string_view text, std::vector<SortKey>* keys);
std::u16string ComposeSortExpr(const std::vector<SortKey>& keys);

struct SubsumLevel {
  std::u16string level;    // empty: no level
  std::u16string columns;  // column ids joined by ":"
};
struct SubsumExpr {
  bool total = false;
  std::vector<SubsumLevel> levels;
};
SubsumExpr ParseSubsumExpr(std::u16string_view text);
std::u16string ComposeSubsumExpr(const SubsumExpr& expr);
