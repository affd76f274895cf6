// dBASE tables written from a worksheet, as the spreadsheet application saves a sheet in its
// DBF formats: the first used row names the fields, every further row is a record; a column
// whose values are all numbers becomes a numeric field, any other a character field.
#pragma once

#include <string>

#include "platform/com/types.h"
#include "platform/office/sheet_model.h"

namespace plat::office {

// The application's file formats of dBASE tables.
constexpr int kFileFormatDbf2 = 7;
constexpr int kFileFormatDbf3 = 8;
constexpr int kFileFormatDbf4 = 11;

// Limits of the format: a field name holds 10 bytes, a character field 254, a numeric 20
// digits with at most 15 decimals; a table has at most 255 fields (each descriptor 32 bytes).
constexpr size_t kDbfMaxNameBytes = 10;
constexpr size_t kDbfMaxCharWidth = 254;
constexpr size_t kDbfMaxNumberWidth = 20;
constexpr size_t kDbfMaxDecimals = 15;
constexpr size_t kDbfMaxFields = 255;

// The table's bytes for a dBASE III (kFileFormatDbf3) or IV (kFileFormatDbf4) file, texts in
// `code_page`; false with the reason for dBASE II, an empty sheet or too many fields.
// `date` is the last-update date written in the header (year, month, day).
bool BuildDbfTable(const SheetModel& sheet, int file_format, UINT code_page, int year, int month,
                   int day, std::string* bytes, std::string* error);

// Writes the table to `path` through the output helper (the old file stays on failure).
bool WriteDbfFile(const SheetModel& sheet, const std::string& path, int file_format, UINT code_page,
                  std::string* error);

}  // namespace plat::office
