// One attribute expression of the grid: the text written between braces in a column
// attribute, kept once per distinct text in the grid's expression list, compiled once into
// a flat token list and evaluated for a 0-based grid row against the bound dataset. The
// compilation runs under std::call_once and function names are resolved then, so Evaluate
// is const and the export workers may evaluate while the page thread does.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "grid/expr/grid_values.h"
#include "interfaces/dataset.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"

// Operand kinds of a token.
enum GridExprKind : short {
  kKindName = 2,
  kKindSubExpr = 3,
  kKindCall = 4,
  kKindText = 10,
  kKindInt = 11,
  kKindReal = 12,
};

// Function codes (LookupKeyword); the high digit is the family.
enum GridExprFunction : short {
  kFnCurRow = 0x101,
  kFnCurLevel = 0x102,
  kFnCurStatus = 0x103,
  kFnCount = 0x111,
  kFnRealCount = 0x112,
  kFnSubCount = 0x121,
  kFnSubRealCount = 0x122,
  kFnPrevRow = 0x131,
  kFnNextRow = 0x132,
  kFnFirstRow = 0x141,
  kFnLastRow = 0x142,
  kFnLevel = 0x151,
  kFnStatus = 0x152,
  kFnSysStatus = 0x153,
  kFnSecondRow = 0x161,
  kFnSecondCount = 0x162,
  kFnSecondRealCount = 0x163,
  kFnRowPos = 0x171,
  kFnSum = 0x201,
  kFnMin = 0x202,
  kFnMax = 0x203,
  kFnAvg = 0x204,
  kFnSubSum = 0x211,
  kFnSubMin = 0x212,
  kFnSubMax = 0x213,
  kFnSubAvg = 0x214,
  kFnCrosstabCount = 0x301,
  kFnCrosstabSum = 0x311,
  kFnCrosstabMin = 0x312,
  kFnCrosstabMax = 0x313,
  kFnCrosstabAvg = 0x314,
  kFnString = 0x401,
  kFnInteger = 0x402,
  kFnNumber = 0x403,
  kFnUpper = 0x411,
  kFnLower = 0x412,
  kFnLeft = 0x501,
  kFnRight = 0x502,
  kFnMid = 0x503,
  kFnSpace = 0x511,
  kFnFill = 0x512,
  kFnLTrim = 0x521,
  kFnRTrim = 0x522,
  kFnTrim = 0x523,
  kFnLen = 0x531,
  kFnDisplayFormat = 0x532,
  kFnGreatest = 0x601,
  kFnLeast = 0x602,
  kFnAbs = 0x701,
  kFnCeil = 0x711,
  kFnFloor = 0x712,
  kFnRound = 0x713,
  kFnTruncate = 0x714,
  kFnIf = 0x901,
  kFnDecode = 0x902,
};

// The work limits of the language, kept as the original buffers made them visible.
// Texts made by the text functions and quoted literals hold at most this many characters.
constexpr size_t kGridExprTextLimit = 6143;
// The argument text of one call is read up to this many characters.
constexpr size_t kGridExprArgumentLimit = 65535;
// Parentheses, brackets and calls nest at most this deep; deeper texts do not compile.
constexpr int kGridExprMaxDepth = 64;

struct CGridExprToken {
  short op = 0;
  short kind = kKindText;
  short hasRow = 0;
  short link = -1;    // argument count of a call; first token of a sub-list
  short keyword = 0;  // function code of a call (-1: not a function)
  std::u16string text;
  std::u16string rowText;
  int32_t ival = 0;     // an integer literal's value
  double dval = 0;      // a real literal's value
  short context = 0;    // a name: its row-context code (GridExprContext), 0 for a column
  plat::CComBSTR name;  // a name as the dataset is asked for it
};

// Row-context names a name token may stand for (0: a column of the dataset).
enum GridExprContext : short {
  kCtxColumn = 0,
  kCtxCurRow,
  kCtxSecondRow,
  kCtxCount,
  kCtxSecondCount,
  kCtxRealCount,
  kCtxSecondRealCount,
  kCtxPrevRow,
  kCtxNextRow,
  kCtxFirstRow,
  kCtxLastRow,
  kCtxLevel,
  kCtxStatus,
  kCtxSysStatus,
  kCtxRowPos,
  kCtxEmpty,
};
short GridExprContextOf(std::u16string_view name);

class CGridExpr {
 public:
  explicit CGridExpr(std::u16string_view text) : text_(text) {}
  CGridExpr(const CGridExpr&) = delete;
  CGridExpr& operator=(const CGridExpr&) = delete;

  const std::u16string& Text() const { return text_; }

  // Compiles the text once: the number of tokens, 0 for an empty text, -1 when it does not
  // compile (the list is then empty). Later calls answer the first result.
  long Compile() const;
  const std::vector<CGridExprToken>& Tokens() const {
    Compile();
    return tokens_;
  }

  // The value of the expression for a 0-based row into out (cleared first): VT_I4, VT_I8,
  // VT_R8, VT_BOOL, VT_BSTR or VT_EMPTY; the text "Error" when the text does not compile.
  // dataset2 and row2 serve the names of a second dataset ("m_currow"...); the grid passes
  // none. collect is 1 while the group forms fold rows. Returns the token count.
  int Evaluate(IDataSetU* dataset, IDataSetU* dataset2, LONG row, LONG row2, int start,
               VARIANT* out, int collect) const;

  // Takes the dataset's column index of every column name once, until the next Bind; an
  // evaluation against that dataset then reads columns without asking for their index.
  // The grid binds after every parse and layout change, on the page thread, while no
  // export worker runs.
  void Bind(IDataSetU* dataset);

  // The truth of the value Evaluate gives for a 0-based row (no second dataset, no
  // collecting): 1 when it converts to a true boolean, else 0. A bound comparison of one
  // column with a number ("QTY > 1000"), the usual show and edit condition, reads the column
  // and compares without walking the token list, so a scan over many rows costs little more
  // than reading the column.
  int EvaluateTruth(IDataSetU* dataset, LONG row) const;

  // The function code of a name (A to Z folded), -1 for none.
  static short LookupKeyword(std::u16string_view name);

 private:
  long CompileNow();

  std::u16string text_;
  mutable std::once_flag compiled_;
  mutable std::atomic<bool> done_{false};
  long result_ = 0;
  std::vector<CGridExprToken> tokens_;
  IDataSetU* bound_dataset_ = nullptr;  // compared only, never called through
  std::vector<LONG> bound_columns_;     // by token; 0 where a token is no column name
  // Set by Bind when the whole expression is "<bound column> <comparison> <number>": the
  // column, the comparison and the number as the walk would load it.
  LONG compare_column_ = 0;
  short compare_op_ = 0;
  VARIANT compare_value_{};
  // Set by Bind when the whole expression is one operator between two operands, each a bound
  // column (no row index) or a number: the operator, evaluated without the walk.
  short binary_op_ = 0;
};

// Compiles a text into a token list without a CGridExpr (for tests and the fuzz target):
// the same result as CGridExpr::Compile.
long CompileGridExpr(std::u16string_view text, std::vector<CGridExprToken>* tokens);
