// What a compiled '@' expression asks of the multi-row grid engine: the expression context
// (cell values, row variables and group aggregates of the bound dataset for the row being
// evaluated), the clock of DATE(), TIME() and SECONDS(), and the host that carries both.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/com/types.h"
#include "platform/com/variant.h"

// Implemented by the engine; tests answer it with a small table of rows. Without a bound
// dataset GetColumnIndex answers -1 and the other operations E_NOTIMPL, leaving out untouched.
class CMGridExprContext {
 public:
  virtual ~CMGridExprContext() = default;
  // The dataset's ColumnIndex of the id (compared without case); -1 without a dataset.
  virtual long GetColumnIndex(std::u16string_view column_id) = 0;
  // ColumnValue of the row (-1: the evaluation row) and column. VT_I4 and VT_R4 arrive as
  // VT_R8; VT_I8 may arrive whole, and the expression reads it as a number wherever it
  // computes, so a 64-bit key keeps all its digits through COLVAL and TOSTRING.
  virtual HRESULT GetValue(long row, long column, VARIANT* out) = 0;
  // The evaluation row's cells of columns[0..count), read once for a whole evaluation:
  // is_number[i] true with numbers[i] set for a cell GetValue gives as VT_R8, VT_I4, VT_R4
  // or VT_I8 (the value the expression reads from it); false for any other cell, which the
  // expression then reads through GetValue. Returns false when the context has no such read
  // (every cell through GetValue).
  virtual bool ReadNumbers(const long* columns, size_t count, double* numbers, bool* is_number) {
    (void)columns, (void)count, (void)numbers, (void)is_number;
    return false;
  }
  // Row variable 0-9 of the evaluation row: numbers as VT_R8, 8 and 9 as a one-letter BSTR.
  virtual HRESULT GetVariable(long index, VARIANT* out) = 0;
  // Group aggregate code 1-10 of a column (by id) as VT_R8. The level is passed on as the
  // expression gives it; the engine takes the group range at the row's own level.
  virtual HRESULT GetGroupValue(long code, std::u16string_view column_id, long level,
                                VARIANT* out) = 0;
};

// The local date and time that DATE(), DATETIME(), TIME() and SECONDS() read. Tests install
// a fixed one; without one the machine's local time is read.
class CMGridExprClock {
 public:
  virtual ~CMGridExprClock() = default;
  // The local date and time as an OLE Automation date, to the second.
  virtual DATE LocalNow() const = 0;
};

class CMGridExpr;

// Told when an attribute's expression fails at evaluation (the engine fires OnError 4).
class CMGridExprErrorSink {
 public:
  virtual ~CMGridExprErrorSink() = default;
  virtual void OnExpressionError(CMGridExpr* expression) = 0;
};

// Owned by the engine for its whole life; every compiled expression points to it.
struct CMGridExprHost {
  CMGridExprContext* context = nullptr;
  const CMGridExprClock* clock = nullptr;
  CMGridExprErrorSink* errors = nullptr;

  DATE LocalNow() const;
};
