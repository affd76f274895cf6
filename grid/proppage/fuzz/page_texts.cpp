// Fuzz target: the texts the property pages read from a control (each came from a page):
// the Format through the column tree, the transaction page's KeyValue and Parameters, the
// image set's and the dataset's DataID, the BindInfo table, and the dataset's GroupExpr,
// SortExpr and SubsumExpr. Input: a selector byte, then UTF-16 code units. Each reader's
// text, once written by its writer, reads and writes back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "datactl/proppage/bind_info_text.h"
#include "datactl/proppage/data_id_text.h"
#include "dataset/proppage/dataset_expr_text.h"
#include "grid/proppage/column_tree.h"
#include "transaction/proppage/key_value_text.h"

namespace {

void Check(bool stable) {
  if (!stable) abort();
}

std::u16string Format(std::u16string_view text) {
  CColumnTree tree;
  std::vector<CColumnNode> nodes;
  BuildColumnTree(text, &tree, &nodes);
  return WriteFormatFromTree(tree, nodes);
}

template <class Read, class Write>
void Stable(std::u16string_view text, Read read, Write write) {
  std::u16string once = write(read(text));
  Check(write(read(once)) == once);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  std::u16string text;
  for (size_t i = 1; i + 1 < size; i += 2) text += char16_t(data[i] | (data[i + 1] << 8));
  switch (data[0] % 9) {
    case 0: {
      std::u16string once = Format(text);
      Check(Format(once) == once);
      break;
    }
    case 1:
      Stable(text, SeparateKeyValue, [](const auto& e) { return WriteKeyValueText(e); });
      PageReadsKeyValueLikeControl(text, u"quarn_dataid4");
      break;
    case 2:
      Stable(text, SeparateParameters, [](const auto& p) { return WriteParametersText(p); });
      break;
    case 3: {
      DataIdParts parts;
      if (!SplitImageSetDataID(text, &parts)) break;
      std::optional<std::u16string> once = BuildImageSetDataID(parts);
      DataIdParts again;
      if (once && SplitImageSetDataID(*once, &again)) Check(BuildImageSetDataID(again) == once);
      break;
    }
    case 4:
      Stable(text, ParseBindInfoText, [](const auto& rows) { return BuildBindInfoText(rows); });
      break;
    case 5: {
      DataSetUrl url;
      if (!ParseDataSetUrl(text, &url)) break;
      std::optional<std::u16string> once = ComposeDataSetUrl(url);
      DataSetUrl again;
      if (once && ParseDataSetUrl(*once, &again)) Check(ComposeDataSetUrl(again) == once);
      break;
    }
    case 6: {
      GroupExpr group;
      if (!ParseGroupExpr(text, &group)) break;
      std::u16string once = ComposeGroupExpr(group);
      GroupExpr again;
      Check(ParseGroupExpr(once, &again) && ComposeGroupExpr(again) == once);
      break;
    }
    case 7: {
      std::vector<SortKey> keys;
      if (!ParseSortExpr(text, &keys)) break;
      std::u16string once = ComposeSortExpr(keys);
      std::vector<SortKey> again;
      if (!once.empty()) Check(ParseSortExpr(once, &again) && ComposeSortExpr(again) == once);
      break;
    }
    default:
      Stable(text, ParseSubsumExpr, [](const SubsumExpr& e) { return ComposeSubsumExpr(e); });
      break;
  }
  return 0;
}
