// A parsed report definition: the item, band and region lists and the main report's
// settings, built from the definition markup by ParseFormat and completed by ResolveLayout.
// The control owns one and hands its lists to the renderers.
#pragma once

#include <string_view>

#include "report/engine/rep_info.h"
#include "report/engine/rep_item.h"
#include "report/engine/report_owner.h"

// Error ids of the definition.
constexpr LONG kErrDataSetMissing = 50007;
constexpr LONG kErrUnknownTag = 50034;
constexpr LONG kErrUnmatchedClose = 50035;
constexpr LONG kErrBadAttribute = 50036;

class CReportDefinition {
 public:
  explicit CReportDefinition(IReportOwner* owner);

  // Parses the definition into the lists: 1 when parsed and resolved, 0 otherwise (also for
  // an empty text, which reports nothing). Errors go to the owner before it returns.
  // Sets Usable() from its own result: false after a missing dataset or an unresolvable
  // layout, true otherwise.
  int ParseFormat(std::u16string_view format);
  void ClearFormat();
  int ResolveLayout();
  int BindDataSets() { return m_Main.BindDataSets(); }

  bool Usable() const { return usable_; }

  CItemArray<CRepItem> m_Items;
  CItemArray<CBandInfo> m_Bands;
  CItemArray<CRepInfo> m_RepInfoArray;
  CRepInfo m_Main;

 private:
  struct ParseState;
  // Each returns false after reporting an error (the lists already emptied as required).
  bool OpenTag(ParseState& s, const std::u16string& name);
  bool CloseTag(ParseState& s, const std::u16string& name);
  bool Attribute(ParseState& s, const std::u16string& name,
                 const std::optional<std::u16string>& value);
  bool ItemAttribute(CRepItem& item, std::u16string_view name, std::u16string_view value,
                     bool has_value);
  bool BandId(ParseState& s, CRepItem& marker, const std::u16string& name,
              const std::optional<std::u16string>& value);
  void Fail(LONG id, std::optional<std::u16string_view> detail);

  IReportOwner* owner_;
  bool usable_ = true;
};
