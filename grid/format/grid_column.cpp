// The grid's column and header-cell records: the defaults that come from the system
// colours.
#include "grid/format/grid_column.h"

#include "platform/gdi/objects.h"

CGridColumn::CGridColumn()
    : m_headBackColor(GetSysColor(COLOR_BTNFACE)),
      m_headTextColor(GetSysColor(COLOR_BTNTEXT)) {}

CGridColumnRare::CGridColumnRare()
    : m_sumBackColor2(GetSysColor(COLOR_BTNFACE)),
      m_sumTextColor2(GetSysColor(COLOR_BTNTEXT)),
      m_sumBackColor(GetSysColor(COLOR_BTNFACE)),
      m_sumTextColor(GetSysColor(COLOR_BTNTEXT)) {}

CGridHeaderCell::CGridHeaderCell()
    : m_backColor(GetSysColor(COLOR_BTNFACE)), m_textColor(GetSysColor(COLOR_BTNTEXT)) {}

