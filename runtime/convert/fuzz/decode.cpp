// Fuzzes the DECODE evaluator with any sentence: it must answer a value or a failure, never
// crash, trap on a division or run away on deep or long input.
#include "runtime/convert/decode.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void Resolve(void*, DecodeOperand* record, CDecodeEvaluator* evaluator) {
  if (record->length % 2) {
    evaluator->SetNumber(record, static_cast<double>(record->length));
  } else {
    evaluator->SetText(record, record->View());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Bytes become UTF-16 units one by one; a "DECODE[" head makes most inputs reach the parser.
  std::u16string sentence = u"DECODE[";
  for (size_t i = 0; i < size; ++i) sentence.push_back(data[i]);
  static CDecodeEvaluator decode;  // reused, as the converter reuses it
  VARIANT v;
  decode.Evaluate(sentence, &Resolve, nullptr, &v);
  VariantClear(&v);
  std::u16string raw(sentence.begin() + 7, sentence.end());
  decode.Evaluate(raw, &Resolve, nullptr, &v);
  VariantClear(&v);
  return 0;
}
