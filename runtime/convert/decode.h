// The DECODE evaluator: parses "DECODE[selector, cases...]", turns the selector into postfix
// form, evaluates it with variables from the caller and picks a case. Mapping tables use it to
// choose texts, as in DECODE[$componentset == 'unicode', $cls_u_grid, $cls_grid].
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"
#include "platform/com/variant.h"

// Operator codes (and the operand kind).
enum DecodeOp : int {
  kOpGreater = 0,
  kOpLess = 1,
  kOpEqual = 2,
  kOpNotEqual = 3,
  kOpGreaterEqual = 4,
  kOpLessEqual = 5,
  kOpContains = 6,  // "@": left text contains right text
  kOpAnd = 7,
  kOpOr = 8,
  kOpAdd = 9,
  kOpSubtract = 10,
  kOpMultiply = 11,
  kOpDivide = 12,
  kOpBitOr = 13,
  kOpBitAnd = 14,
  kOpBitXor = 15,
  kOpRemainder = 16,
  kOpGroup = 17,
  kOpGroupEnd = 18,
  kOpOperand = 19,
};

// Value types of a record.
constexpr int kDecodeVariable = 0;
constexpr int kDecodeText = 1;
constexpr int kDecodeNumber = 2;
constexpr int kDecodeOperator = 3;  // as a case key: no key

// Operand or operator record. Texts live in the evaluator's arena; null text is absent.
struct DecodeOperand {
  int kind = kOpOperand;
  int type = kDecodeNumber;
  const WCHAR* text = nullptr;
  size_t length = 0;
  double number = 0;
  std::u16string_view View() const { return text ? std::u16string_view(text, length) : u""; }
};

class CDecodeEvaluator;

// Receives the variable's name in the record's text and fills the record with its value
// through SetText or SetNumber. A record left untouched counts as an absent text.
using DecodeVariableCallback = void (*)(void* user, DecodeOperand* record,
                                        CDecodeEvaluator* evaluator);

// Bounds of the evaluator's stacks.
constexpr size_t kDecodeStackDepth = 60;

class CDecodeEvaluator {
 public:
  CDecodeEvaluator();
  ~CDecodeEvaluator();
  CDecodeEvaluator(const CDecodeEvaluator&) = delete;
  CDecodeEvaluator& operator=(const CDecodeEvaluator&) = delete;

  // S_OK with VT_BSTR (text), VT_R8 (number) or VT_EMPTY (no case applies) in *result;
  // E_FAIL with Message() telling why (empty for a few failures).
  HRESULT Evaluate(std::u16string_view sentence, DecodeVariableCallback callback, void* user,
                   VARIANT* result);
  std::u16string_view Message() const { return message_; }
  bool Parsed() const { return parsed_; }

  // For the variable callback.
  void SetText(DecodeOperand* record, std::u16string_view text);
  void SetNumber(DecodeOperand* record, double number);

 private:
  struct Case {
    DecodeOperand key;  // type kDecodeOperator: no key
    DecodeOperand value;
  };
  class Arena;

  bool Fail(std::u16string_view message);
  int FailCode(std::u16string_view message);
  bool ParseHeader(std::u16string_view s, size_t* pos);
  // 0 error, 1 selector ended by ",", 2 the sentence ended with the selector.
  int ParseSelector(std::u16string_view s, size_t* pos);
  bool ParseCases(std::u16string_view s, size_t* pos);
  bool ReadLiteral(std::u16string_view s, size_t* pos, std::u16string* out);
  bool FlushOperand(std::u16string* buffer, bool* quoted, bool* variable);
  bool PushOperator(int code);
  DecodeOperand MakeValue(std::u16string_view text, bool quoted, bool variable);
  bool EvaluateSelector(DecodeOperand* out);
  bool Apply(int code, const DecodeOperand& left, const DecodeOperand& right, double* out);
  void Resolve(DecodeOperand* record);
  bool Choose(const DecodeOperand& selector, VARIANT* result);
  void SetResult(const DecodeOperand& value, VARIANT* result);

  std::u16string message_;
  std::unique_ptr<Arena> arena_;
  std::vector<DecodeOperand> op_stack_;
  std::vector<DecodeOperand> eval_stack_;
  std::vector<DecodeOperand> postfix_;
  std::vector<Case> cases_;
  DecodeVariableCallback callback_ = nullptr;
  void* user_ = nullptr;
  bool parsed_ = false;
};
