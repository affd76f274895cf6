// Fuzz target: LayoutInfo paths and values as page script gives them, read and written on the
// records of a small layout, and Insert's value text. The input is split at NUL characters
// into an info type, an item path and a value (a text, or a number when it reads as one).
#include "mgrid/layout/layout_info.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mgrid/layout/layout_readers.h"
#include "mgrid/layout/layout_text.h"
#include "mgrid/layout/tests/layout_test_host.h"

namespace {

constexpr char16_t kLayout[] =
    u"<COLUMNINFO><COLUMN id='code' refcolid='AMT'><TREE type='2' levelcolumn='AMT'/>"
    u"<HEADER left='0' top='0' right='100' bottom='20' text='Code' check='true'/>"
    u"<VIEW left='0' top='0' right='100' bottom='20'/><GROUP level='1' text='g'/>"
    u"<SUPPRESS><REFCOLID>AMT</REFCOLID></SUPPRESS><CHILD type='combo'/></COLUMN>"
    u"<COLUMN id='name' refcolid='NAME'><HEADER left='100' top='0' right='200' bottom='20'/>"
    u"<VIEW left='100' top='0' right='200' bottom='20'/></COLUMN></COLUMNINFO>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i + 1 < size; i += 2)
    text[i / 2] = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  std::vector<std::u16string> parts(3);
  size_t k = 0;
  for (char16_t c : text) {
    if (c == 0 && k < 2) {
      ++k;
      continue;
    }
    parts[k].push_back(c);
  }
  mgrid_test::RecordingHost host;
  host.Columns({u"AMT", u"NAME"});
  CMGridColumnList columns;
  CMGridRowTree tree;
  CMGridIndicator indicator;
  CMGridBackground background;
  int border = 2;
  if (!ParseColumnInfo(kLayout, &columns, &tree, &host)) return 0;
  const CMGridLayoutRecords records{&columns, &tree, &indicator, &background, &border};
  plat::CComVariant value{std::u16string_view(parts[2])};
  int n = 0;
  if (!parts[2].empty() && parts[2][0] == u'#' && ReadIntegerText(parts[2].substr(1), &n))
    value = plat::CComVariant(static_cast<LONG>(n));
  if (parts[2] == u"#true" || parts[2] == u"#false")
    value = plat::CComVariant(parts[2] == u"#true");
  PutLayoutInfo(records, &host, parts[0], parts[1], value);
  plat::CComVariant out;
  GetLayoutInfo(records, parts[0], parts[1], &out);
  ParseInsertValues(text);
  return 0;
}
