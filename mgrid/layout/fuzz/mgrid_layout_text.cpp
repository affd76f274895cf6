// Fuzz target: any text through the layout readers (ColumnInfo, IndicatorInfo,
// BackgroundInfo, MenuInfo), the combo item list reader and list splitting.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mgrid/layout/layout_readers.h"
#include "mgrid/layout/layout_text.h"
#include "mgrid/layout/tests/layout_test_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i + 1 < size; i += 2)
    text[i / 2] = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  mgrid_test::RecordingHost host;
  host.Columns({u"AMT", u"NAME"});
  host.context.rows = {{plat::CComVariant(1.5), plat::CComVariant(u"x")}};
  CMGridColumnList columns;
  CMGridRowTree tree;
  if (ParseColumnInfo(text, &columns, &tree, &host)) {
    // Read every attribute once, as a paint would.
    for (auto* n = columns.GetHead(); n; n = n->next) {
      const CMGridColumn& c = *n->value();
      c.header.GetText();
      c.header.GetLogFont();
      c.view.GetText();
      c.view.GetColor();
      c.view.GetBgColor();
      c.view.GetDisplayFormat();
      c.edit.IsEditable();
    }
  }
  CMGridIndicator indicator;
  ParseIndicatorInfo(text, &indicator, &host);
  CMGridBackground background;
  ParseBackgroundInfo(text, &background, &host);
  CMGridMenuList menu;
  ParseMenuInfo(text, &menu);
  CMGridList<CMGridComboItem> items;
  ParseComboItemList(text, &items);
  std::vector<std::u16string> pieces;
  SplitByDelimiter(&pieces, text, u"::", u"", 0);
  SplitByDelimiter(&pieces, text, u",", u" \t\r\n", u'\\');
  return 0;
}
