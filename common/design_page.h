// What the controls' design-time property pages share: the colour text a page writes into a
// swatch's edit, the datasets and image sets of the page a control sits on (the candidates of
// its id boxes), and the column a design tool picked, which the tool hands the page as a
// typed record through the property frame (never as a pointer carried by a message).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/colour.h"
#include "platform/com/ole_control.h"
#include "platform/win/property_frame.h"

// "#" and two upper-case hex digits each for red, green and blue ("#0C0B0A" for 0x0A0B0C);
// empty for a value above 0xFFFFFF, which names no colour.
std::u16string DlgItemColorText(COLORREF colour);
// Writes DlgItemColorText of colour into the dialog item; a value above 0xFFFFFF changes
// nothing.
void SetDlgItemColor(HWND dialog, int id, COLORREF colour);

// The colour dialog, fully opened, starting on start, over the 16 custom colours the pages of
// the process share; true with *chosen when the user confirmed.
bool ChooseDesignColor(HWND owner, COLORREF start, COLORREF* chosen);

// A peer on the page: its element id and the DataID it reads its data from.
struct PagePeer {
  std::u16string id;
  std::u16string data_id;
};

// The page elements (in document order) that answer IDataSetU, or IImageSetU, and have an
// element id, each with its DataID. Empty when the site is not on a page.
std::vector<PagePeer> HostPageDataSets(IOleClientSite* site);
std::vector<PagePeer> HostPageImageSets(IOleClientSite* site);

// The first peer whose DataID contains text (an empty text is contained in every DataID),
// compared exactly or with A to Z folded; -1 when none.
int FindPeerByDataId(std::span<const PagePeer> peers, std::u16string_view text, bool fold_case);

// A column picked in a design tool: the data source it belongs to (matched as part of a
// dataset's DataID), whether the pick was cleared, the data source's column names and the
// index of the one picked.
struct ColumnPick : plat::win::DesignToolRecord {
  std::u16string data_source;
  bool cleared = false;
  std::vector<std::u16string> columns;
  LONG picked = -1;

  // True when picked names one of columns.
  bool HasColumn() const { return picked >= 0 && static_cast<size_t>(picked) < columns.size(); }
  // The picked column's name; empty when the index lies outside the column list.
  std::u16string Column() const { return HasColumn() ? columns[static_cast<size_t>(picked)] : u""; }
};
