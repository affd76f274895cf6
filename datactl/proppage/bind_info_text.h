// The binder page's table view of BindInfo: one row per "<C>" record with the canonical
// keywords the page writes (Col, Ctrl, Param, Action, Limit, Disable, Enable, ReadOnly), read
// by the page's own reader and written back by its writer. A record the page cannot read, or
// reads otherwise than the control does, and any text between records keep their written
// form (the row's verbatim text), so rewriting the list never loses or changes a binding the
// page did not edit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct BindRow {
  std::u16string Col, Ctrl, Param, Action, Limit, Disable, Enable;
  bool read_only = false;
  // The record as written, for a record kept as it stands; empty for a row the page writes.
  std::u16string verbatim;
};

// Reads the records of text. Unequal counts of "<C>" and "</C>" (A to Z folded) read
// nothing.
std::vector<BindRow> ParseBindInfoText(std::u16string_view text);

// Writes the rows: "<C>", each non-empty cell as "Col=", " Ctrl=", " Param=", " Action=",
// " Limit=", " Disable=", " Enable=" and its text, " ReadOnly" for a read-only row, "</C>";
// rows joined by CR LF. A verbatim row is written as it stands.
std::u16string BuildBindInfoText(const std::vector<BindRow>& rows);
