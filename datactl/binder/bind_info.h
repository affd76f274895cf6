// The BindInfo language of the binder: records in the family's tag markup, "<C>" (shown and
// written back) or "<S>" (shown only), whose attributes name a dataset column, an element
// or control of the page, its bound property and the names used to act on it:
//   <C>Col=NAME Ctrl=txtName Param=value Disable=disabled ReadOnly</C>
// Keywords and their synonyms compare without regard to the case of A to Z. Also the text
// form of decimal cells the binder shows.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/types.h"
#include "platform/com/unknown.h"

// One binding. The reader fills kind and the texts and flags; the runtime the rest.
struct CBindInfoEntry {
  static constexpr int kShowOnly = 0;  // an "S" record
  static constexpr int kTwoWay = 1;    // a "C" record

  int kind = kShowOnly;
  std::u16string Col;      // dataset column id
  std::u16string Ctrl;     // element id on the page
  std::u16string Param;    // bound property
  std::u16string Action;   // method called after each show
  std::u16string Limit;    // property that receives the column size
  std::u16string Disable;  // property or method that disables the object
  std::u16string Enable;   // property or method that enables it
  bool read_only = false;
  bool numeric_check_box = false;

  // Filled by the runtime.
  VARTYPE value_type = VT_EMPTY;
  LONG column_index = -1;
  LONG column_type = 1;
  LONG column_size = 256;
  LONG column_dec = 0;
  plat::CComPtr<IDispatch> object;
  DISPID param_id = 0;
  DISPID enable_id = 0;
  DISPID disable_id = 0;
  DISPID limit_id = 0;
  DISPID action_id = 0;
  DISPID disabled_id = 0;
  DISPID focus_id = 0;
  DWORD cookie = 0;
  std::u16string last_text;
  int enable_state = 0;  // 0 not yet set, 1 last made enabled, 2 last made disabled
  VARIANT_BOOL last_disabled = VARIANT_FALSE;
};

using BindEntries = std::vector<std::unique_ptr<CBindInfoEntry>>;

// Reads the records of text into *entries (emptied first), in text order. Attributes count
// only between a record's opening tag and the next closing tag (of any name); an attribute
// written inside the opening tag's brackets is not one.
void ParseBindInfo(std::u16string_view text, BindEntries* entries);

// The text of a decimal cell: `decimals` digits after the point, cut (not rounded) from a
// text one digit longer; a negative count gives the plain "%lf" form; decimals with bits 16
// to 30 all set turn trimming of trailing zeros on (the low 16 bits and the sign count).
std::u16string FormatDecimal(double value, LONG decimals);
