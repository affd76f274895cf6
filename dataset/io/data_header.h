// Column declarations of a data header: the header line of a text reply ("ID:int(10):
// keyvalue,NAME:str(40),...") and the text of SetDataHeader. Each declaration is an id and
// ":"-separated attributes that set the column's type, size, decimals and key kind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"

class CDataTable;

struct CColumnDecl {
  std::string id;  // narrow, in the code page of the text
  int32_t type = 1;
  int32_t size = 255;
  int32_t decimals = 0;
  int32_t kind = 0;
};

// The longest column id kept (characters after conversion).
inline constexpr size_t kMaxColumnIdLength = 63;
// Size limits of SetDataHeader with SizeOverCheck: one column, and all columns together.
inline constexpr int32_t kMaxColumnSize = 6144;
inline constexpr int32_t kMaxDataSetSize = 8192;
// The size every URL column has, whatever its declaration says.
inline constexpr int32_t kUrlColumnSize = 2047;

// Reads one declaration. `reset_text_size`: "str" and "char" without "(n)" go back to 255
// (the text readers), rather than keeping the size set so far (SetDataHeader).
CColumnDecl ParseColumnDecl(std::string_view text, bool reset_text_size);

// The declarations of a header line: split at "," with blanks dropped and quotes not
// honoured.
std::vector<CColumnDecl> ParseHeaderLine(std::string_view line, bool reset_text_size);

// Adds a declared column to the table (its id converted from the code page): the key list
// first for key kinds 2 and 3, then the column. False when the table refuses it.
bool AddDeclaredColumn(CDataTable& table, const CColumnDecl& decl, UINT code_page,
                       bool add_column = true);

// Adds the constant columns of a "constantkey:" line (the text after the 12 characters):
// items "name=value" separated by ","; both sides trimmed; name at most 63 and value at
// most 6143 characters. Returns the number added.
int AddConstantKeys(CDataTable& table, std::string_view items, UINT code_page);
