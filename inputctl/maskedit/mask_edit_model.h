// The masked edit's content without windows: the mask (Format), the value (what was typed
// into the mask's input positions, in mask order) and the display (the mask with the value
// merged in, what the edit window shows), the mapping between display and value positions,
// the acceptance of one typed character, deletion, completion, the date and time checks of
// date and time masks, and Text and Format in mask mode. The control owns one model; its key,
// mouse and clipboard handlers and its properties drive it and show the display.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"

// Texts the control holds: Text at most 1023 characters, Format and InputFormat 1024.
constexpr size_t kMaskTextLimit = 1023;
constexpr size_t kMaskFormatLimit = 1024;

// NumericRange takes up to this many characters (a range such as "-10~100:0" must fit).
constexpr size_t kNumericRangeLimit = 64;

// A text as the control takes it: up to its first NUL (a script's string may hold one; the
// length checks and the stored text both end there).
inline std::u16string_view UpToNul(std::u16string_view text) {
  return text.substr(0, text.find(u'\0'));
}

// Upper-cases a mask text the way the control stores it: every character but 'h'.
std::u16string MaskUpper(std::u16string_view text);

// Date helpers.
bool IsValidDate(int year, int month, int day);
bool IsValidMonthDay(int month, int day);
// Digits of text laid out by src format, put in the order of dst format (no literals).
std::u16string ReorderDateDigits(std::u16string_view src_format, std::u16string_view dst_format,
                                 std::u16string_view text, char16_t prompt);
// text laid out by src format, laid out by dst format.
std::u16string ConvertDate(std::u16string_view src_format, std::u16string_view dst_format,
                           std::u16string_view src, char16_t prompt);
// The number of D, M and Y characters before the letter's first occurrence (all of them when
// it does not occur).
int DateFieldIndex(std::u16string_view format, char16_t letter);

class CMaskEditModel {
 public:
  // ---- Settings ----
  char16_t prompt = u'_';      // NUL when PromptChar is empty
  int upper_flag = 0;          // 0 keep, 1 upper, 2 lower
  bool use_part_mask = false;  // '*' is an input position
  bool show_literal = true;
  bool overwrite = false;
  bool date_modify = true;  // DateModify: repair a date a changed digit invalidates
  bool clip_mode = true;    // Text reads the value (TRUE) or the display (FALSE)
  bool input_format_text = false;
  bool last_char_by_script = false;
  std::u16string input_format = u"YYYYMMDD";

  // ---- The edit window's state, as the control reports it ----
  LONG sel_start = 0;
  LONG sel_end = 0;
  bool has_focus = false;

  // ---- Numeric mode settings ----
  LONG max_length = 18;        // the most integer digits (a leading "-" on top)
  LONG max_decimal_place = 0;  // the most decimal digits; 0 integers only; -1 no limit
  bool is_comma = true;        // group the integer digits in threes
  char16_t dec_sep = u'.';
  char16_t thou_sep = u',';
  bool num_overwrite = false;  // OverWrite
  bool visible_max_decimal = false;
  bool format_unactive = false;  // AllowNumberFormatForUnActiveEditor
  bool window_exists = false;    // the edit window exists
  struct Range {
    double min = -1.7e308;
    double max = 1.7e308;
    double def = 0;
    bool set = false;
  } range;

  // Told when OnLastChar fires, with the character typed last.
  std::function<void(char16_t)> on_last_char;

  // ---- Buffers ----
  const std::u16string& Mask() const { return mask_; }
  const std::u16string& Value() const { return value_; }
  const std::u16string& Display() const { return display_; }
  LONG ValueIndex() const { return value_index_; }
  LONG Caret() const { return caret_; }
  void SetValueIndex(LONG index) { value_index_ = index; }
  void SetCaret(LONG caret) { caret_ = caret; }
  // Replaces the value as it is (the undo snapshot restores it).
  void SetValue(std::u16string value) { value_ = std::move(value); }
  // Replaces the display as it is (general mode, where the window text is the content).
  void SetDisplay(std::u16string display) { display_ = std::move(display); }
  // Empties value and display (and the mask when told), with the positions at 0.
  void ResetContent(bool clear_mask);
  bool PendingCaret() const { return pending_; }

  // ---- Operations ----
  char16_t AcceptChar(LONG p, char16_t c);
  void InsertChar(char16_t c);
  LONG DisplayToValue(LONG p) const;
  // The number of input positions of the mask.
  LONG InputCount() const { return static_cast<LONG>(InputPositions().size()); }
  LONG ValueToDisplay(LONG v) const;
  void BuildDisplay();
  void TrimDisplay();
  void RestoreDisplay();
  void DeleteAt(LONG i);
  void DeleteRange(LONG s, LONG e);
  int CheckCompletion(char16_t ch);

  // ---- Date and time ----
  int CheckDateDigit(LONG p, char16_t c);
  char16_t CheckHourDigit(LONG p, char16_t c) const;
  char16_t CheckMinSecDigit(LONG p, char16_t c) const;
  // The re-check when the field loses the focus; changed says whether the text changed
  // during the focus period (a date no one edited is left as it is).
  void FocusLossCheck(bool changed);

  // ---- Text and Format ----
  // False when the text is too long (nothing changed).
  bool PutText(std::u16string_view text);
  std::u16string GetText() const;
  // False when the format is too long or names its date fields in a refused order (nothing
  // changed).
  bool PutFormat(std::u16string_view format);
  bool IsDateMask() const;
  bool IsDateTimeMask() const;
  bool IsInputPosition(LONG p) const;

  // ---- Numeric mode ----
  LONG DecimalCount() const { return decimal_count_; }
  void SetDecimalCount(LONG count) { decimal_count_ = count; }
  char16_t NumAcceptChar(char16_t c);
  void NumInsertChar(char16_t c);
  void NumInsertAt(LONG p, char16_t c);
  void NumDeleteRange(LONG s, LONG e);
  void NumBuildDisplay();
  std::u16string GroupThousands() const;
  LONG NumDisplayToValue(LONG p) const;
  int NumCheckCompletion(char16_t ch);
  // True when the typing filters drop the character without any change.
  bool NumFiltered(char16_t c) const;
  // The key path of a typed character: the filters, then insertion and the display.
  void NumTypeChar(char16_t c);
  bool NumPutText(std::u16string_view text);
  std::u16string NumGetText() const;
  // False when the text is too long (the length box); a text of the wrong form leaves the
  // range as it was and answers true.
  bool PutNumericRange(std::u16string_view text);
  // The focus-loss completion of a value that ends with the decimal separator.
  void NumFocusLoss();

 private:
  char16_t MaskAt(LONG p) const;
  bool IsInput(char16_t m) const;
  void StripTrailingPrompts();
  char16_t CaseRule(char16_t c) const;
  void TypeText(std::u16string_view text);
  bool IsDateTimeLetter(char16_t m) const;
  bool HasRoomForOneMore() const;

  std::u16string mask_;
  std::u16string value_;
  std::u16string display_;
  LONG value_index_ = 0;
  LONG caret_ = 0;
  bool pending_ = false;
  LONG decimal_count_ = 0;
  // The display positions of the input positions, for the mask and part-mask switch they
  // were made for.
  mutable std::vector<LONG> input_positions_;
  mutable std::u16string positions_mask_;
  mutable bool positions_part_mask_ = false;
  mutable bool positions_valid_ = false;
  const std::vector<LONG>& InputPositions() const;
  LONG pending_pos_ = 0;
};
