// Fuzz target of the masked edit's content model. The first byte picks the switches (part
// mask, literals shown, overwrite, date repair, numeric mode, decimal places); the rest is
// split at 0x1F into the Format, the InputFormat and a script whose bytes are operations:
// 0x01 a Text put of the following bytes up to the next 0x01, 0x02 a range deletion, 0x03 a
// caret move, 0x04 focus loss, 0x05 a NumericRange put; any other byte is typed. After
// every step the value never ends in the prompt character, the display has the mask's
// length in mask mode and Text is at most 1023 characters.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "inputctl/maskedit/mask_edit_model.h"
#include "platform/sys/prompt.h"

namespace {

char16_t Widen(uint8_t b) { return b < 0x80 ? b : static_cast<char16_t>(0xAC00 + b); }

void Check(const CMaskEditModel& model, bool numeric) {
  if (!numeric && !model.Mask().empty() && !model.Value().empty() &&
      model.Value().back() == model.prompt)
    std::abort();
  if (!numeric && !model.Mask().empty() && model.show_literal &&
      model.Display().size() != model.Mask().size())
    std::abort();
  if (model.Value().size() > kMaskTextLimit) std::abort();
  if ((numeric ? model.NumGetText() : model.GetText()).size() > kMaskTextLimit) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const bool quiet = [] {
    plat::PromptService::SetEcho(false);
    return true;
  }();
  (void)quiet;
  const uint8_t flags = data[0];
  CMaskEditModel model;
  model.use_part_mask = flags & 1;
  model.show_literal = !(flags & 2);
  model.overwrite = flags & 4;
  model.date_modify = !(flags & 8);
  model.has_focus = flags & 16;
  model.window_exists = true;
  const bool numeric = flags & 32;
  model.max_decimal_place = (flags >> 6) == 3 ? -1 : (flags >> 6);
  std::vector<std::u16string> parts(1);
  size_t i = 1;
  for (; i < size && parts.size() < 3; ++i) {
    if (data[i] == 0x1F) {
      parts.emplace_back();
    } else {
      parts.back().push_back(Widen(data[i]));
    }
  }
  parts.resize(3);
  model.input_format = MaskUpper(parts[1]);
  if (!numeric) model.PutFormat(parts[0]);
  const std::u16string& script = parts[2];
  for (size_t k = 0; k < script.size(); ++k) {
    const char16_t op = script[k];
    if (op == 0x01 || op == 0x05) {
      size_t end = script.find(op, k + 1);
      if (end == std::u16string::npos) end = script.size();
      const std::u16string text = script.substr(k + 1, end - k - 1);
      if (op == 0x05) {
        model.PutNumericRange(text);
      } else if (numeric) {
        model.NumPutText(text);
      } else {
        model.PutText(text);
      }
      k = end;
    } else if (op == 0x02 && k + 2 < script.size()) {
      const LONG s = script[k + 1] % 40, e = script[k + 2] % 40;
      if (numeric) {
        model.NumDeleteRange(s, e);
        model.NumBuildDisplay();
      } else {
        model.DeleteRange(s, e);
        model.BuildDisplay();
      }
      k += 2;
    } else if (op == 0x03 && k + 1 < script.size()) {
      const LONG p = script[k + 1] % 40;
      model.SetCaret(p);
      model.SetValueIndex(numeric ? model.NumDisplayToValue(p) : model.DisplayToValue(p));
      model.sel_start = model.sel_end = p;
      ++k;
    } else if (op == 0x04) {
      if (numeric) {
        model.NumFocusLoss();
      } else {
        model.FocusLossCheck(true);
      }
    } else if (numeric) {
      model.NumTypeChar(op);
    } else {
      model.InsertChar(op);
      model.BuildDisplay();
      model.RestoreDisplay();
    }
    Check(model, numeric);
  }
  Check(model, numeric);
  return 0;
}
