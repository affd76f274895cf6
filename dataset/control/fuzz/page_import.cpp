// Feeds arbitrary page-supplied text to the dataset's ImportData: rows for a keyed table of
// three columns, through the method itself or through Do with an "ImportData(start, count,
// position)" range, and to the bracket list reader. The first byte chooses the road and the
// range; the rest is UTF-16 text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dataset/control/dataset_control.h"
#include "dataset/control/host_helpers.h"
#include "platform/sys/prompt.h"

using plat::CComBSTR;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 16384) return 0;
  static const bool quiet = [] {
    plat::PromptService::SetEcho(false);
    return true;
  }();
  (void)quiet;
  const uint8_t selector = data[0];
  std::u16string text((size - 1) / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(data[1 + 2 * i] | data[2 + 2 * i] << 8);
  auto ds = plat::MakeComObject<CLuDataSetU>();
  auto& t = ds->Table();
  CComBSTR id(u"ID"), name(u"NAME"), qty(u"QTY"), key(u"ID");
  t.AddColumn(id, CDataTable::kTypeString, CDataTable::kKindKeyValue, 10, 0);
  t.AddColumn(name, CDataTable::kTypeString, CDataTable::kKindNormal, 20, 0);
  t.AddColumn(qty, CDataTable::kTypeInt, CDataTable::kKindNormal, 10, 0);
  t.AddKey(key, 1);
  t.AppendRow(u"a,first,1", CDataTable::kRowNormal, 0);
  t.AppendRow(u"b,second,2", CDataTable::kRowNormal, 0);
  if (selector & 1) {
    ds->ImportData(CComBSTR(text));
  } else {
    const std::u16string method = u"ImportData(" + std::u16string(1, u'0' + (selector >> 1) % 4) +
                                  u"," + std::u16string(1, u'0' + (selector >> 3) % 4) + u"," +
                                  std::u16string(1, u'0' + (selector >> 5) % 4) + u")";
    ds->Do(CComBSTR(method), CComBSTR(text));
  }
  LONG rows = 0;
  ds->get_CountRow(&rows);
  for (LONG r = 1; r <= rows; ++r) {
    CComBSTR cell;
    ds->get_ColumnString(r, 3, &cell);
  }
  // The page's bracket lists ("[a][b]") of the same text.
  if (selector & 0x80) {
    CStrArray list;
    if (ParseBracketList(text.c_str(), list) != list.GetCount()) __builtin_trap();
  }
  plat::PromptService::ClearRecords();
  return 0;
}
