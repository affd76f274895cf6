// What a Format parse built, compared field by field: the fuzz targets and the tests check
// that a parse from the items kept of a text builds the model a fresh parse of it builds.
#pragma once

#include <string>

#include "grid/format/column_model.h"

namespace gridformat_check {

// The fields of the column model, its columns (and their rarely set block) and header cells.
// The lookup dataset found later is not the parse's: it is left out.
#define PLEXO_MODEL_FIELDS(F) \
  F(m_hasGBand)               \
  F(m_hasXBand)               \
  F(m_hasCrosstab)            \
  F(m_fixedColCount)          \
  F(m_userFixedCols)          \
  F(m_topIdsUnique)           \
  F(m_nonEditableColCount)    \
  F(m_minLeftCol)             \
  F(m_minCurCol)              \
  F(m_colorNames)
#define PLEXO_COLUMN_FIELDS(F) \
  F(m_id)                      \
  F(m_valueSource)             \
  F(m_title)                   \
  F(m_listData)                \
  F(m_valueIndex)              \
  F(m_gCell)                   \
  F(m_xCell)                   \
  F(m_dataType)                \
  F(m_dataDecimals)            \
  F(m_decimals)                \
  F(m_titleExpr)               \
  F(m_width)                   \
  F(m_headBackColor)           \
  F(m_headTextColor)           \
  F(m_backColor)               \
  F(m_textColor)               \
  F(m_origWidth)               \
  F(m_editOptions)             \
  F(m_decaoDigits)             \
  F(m_fixed)                   \
  F(m_visible)                 \
  F(m_valueKind)               \
  F(m_titleKind)               \
  F(m_decimalsKind)            \
  F(m_editKind)                \
  F(m_editStyle)               \
  F(m_titleAlign)              \
  F(m_align)                   \
  F(m_backColorSrc)            \
  F(m_textColorSrc)            \
  F(m_fontStyle)               \
  F(m_headFontStyle)           \
  F(m_sortable)                \
  F(m_rightLine)
#define PLEXO_COLUMN_RARE_FIELDS(F) \
  F(m_popupFix)                     \
  F(m_round)                        \
  F(m_subsumKind)                   \
  F(m_subsumExpr)                   \
  F(m_sumKind)                      \
  F(m_sumExpr)                      \
  F(m_cursor)                       \
  F(m_cursorExpr)                   \
  F(m_cursorTypeExpr)               \
  F(m_subBackColorSrc)              \
  F(m_subTextColorSrc)              \
  F(m_subBackColor)                 \
  F(m_subTextColor)                 \
  F(m_sumFontStyle)                 \
  F(m_fontExpr)                     \
  F(m_fontStyleExpr)                \
  F(m_listCount)                    \
  F(m_listWidth)                    \
  F(m_listWheel)                    \
  F(m_language)                     \
  F(m_editLimit)                    \
  F(m_editLimitDec)                 \
  F(m_editLimitText)                \
  F(m_password)                     \
  F(m_passwordExpr)                 \
  F(m_sumTextAlign)                 \
  F(m_maskKind)                     \
  F(m_maskExpr)                     \
  F(m_displayFormatExpr)            \
  F(m_imageColumn)                  \
  F(m_imageFitStyle)                \
  F(m_imageVAlign)                  \
  F(m_imageHAlign)                  \
  F(m_toolTipShow)                  \
  F(m_headCheck)                    \
  F(m_headCheckShow)                \
  F(m_headCheckEnable)              \
  F(m_dragMode)                     \
  F(m_dropMode)                     \
  F(m_checkColorSrc)                \
  F(m_headCheckColor)               \
  F(m_checkColor)                   \
  F(m_changeDisabledCheckColor)     \
  F(m_useDateMask)                  \
  F(m_editExpr)                     \
  F(m_showExpr)                     \
  F(m_alignExpr)                    \
  F(m_alwaysShowEditStyle)          \
  F(m_sumLeftLineWidth)             \
  F(m_sumRightLineWidth)            \
  F(m_sumLeftLineColor)             \
  F(m_sumRightLineColor)            \
  F(m_searchLookup)                 \
  F(m_multiLine)                    \
  F(m_widthPercent)                 \
  F(m_sumKind2)                     \
  F(m_sumExpr2)                     \
  F(m_sumTextAlign2)                \
  F(m_comboCellClick)               \
  F(m_listAlign)                    \
  F(m_listLine)                     \
  F(m_suppress)                     \
  F(m_titleVAlign)                  \
  F(m_sortState)                    \
  F(m_headMove)                     \
  F(m_formatHidden)                 \
  F(m_sumBackColor2)                \
  F(m_sumTextColor2)                \
  F(m_sumBackColor)                 \
  F(m_sumTextColor)                 \
  F(m_leftMargin)                   \
  F(m_rightMargin)                  \
  F(m_leftLineWidth)                \
  F(m_rightLineWidth)               \
  F(m_leftLineColor)                \
  F(m_rightLineColor)               \
  F(m_decimalsSource)               \
  F(m_mask)                         \
  F(m_titleMask)                    \
  F(m_subsumText)                   \
  F(m_sumText)                      \
  F(m_sumPlusText)                  \
  F(m_checkText)                    \
  F(m_topId)                        \
  F(m_listItems)                    \
  F(m_lookupDataId)                 \
  F(m_lookupKeyCol)                 \
  F(m_lookupCols)                   \
  F(m_lookupExtra)                  \
  F(m_detailId)                     \
  F(m_toolTipText)                  \
  F(m_toolTipColumn)                \
  F(m_dateOrder)                    \
  F(m_dateMask)                     \
  F(m_editExprText)                 \
  F(m_showExprText)                 \
  F(m_lookupDisplay)                \
  F(m_lookupDefaultString)          \
  F(m_displayFormat)                \
  F(m_sumText2)                     \
  F(m_sumPlusText2)                 \
  F(m_gteColumnType)                \
  F(m_gteSummaryType)
#define PLEXO_HEADER_CELL_FIELDS(F) \
  F(m_fixed)                        \
  F(m_visible)                      \
  F(m_id)                           \
  F(m_textKind)                     \
  F(m_text)                         \
  F(m_mask)                         \
  F(m_xCell)                        \
  F(m_firstCol)                     \
  F(m_lastCol)                      \
  F(m_textExpr)                     \
  F(m_align)                        \
  F(m_vAlign)                       \
  F(m_fixAlign)                     \
  F(m_backColor)                    \
  F(m_textColor)                    \
  F(m_fontStyle)                    \
  F(m_topId)                        \
  F(m_toolTipText)                  \
  F(m_headMove)

// The first difference between two models, as "columns[3].m_title"; empty when they are the
// same, expressions compared by their texts.
inline std::string ModelDifference(const CColumnModel& a, const CColumnModel& b) {
#define PLEXO_SAME(field) \
  if (!(x.field == y.field)) return where + "." #field;
  auto cell = [](const CGridHeaderCell& x, const CGridHeaderCell& y,
                 const std::string& where) -> std::string {
    PLEXO_HEADER_CELL_FIELDS(PLEXO_SAME)
    return {};
  };
  auto column = [](const CGridColumn& column_x, const CGridColumn& column_y,
                   const std::string& where) -> std::string {
    {
      const CGridColumn& x = column_x;
      const CGridColumn& y = column_y;
      PLEXO_COLUMN_FIELDS(PLEXO_SAME)
    }
    const CGridColumnRare& x = column_x.Rare();
    const CGridColumnRare& y = column_y.Rare();
    PLEXO_COLUMN_RARE_FIELDS(PLEXO_SAME)
    return {};
  };
  {
    const CColumnModel& x = a;
    const CColumnModel& y = b;
    const std::string where = "model";
    PLEXO_MODEL_FIELDS(PLEXO_SAME)
  }
#undef PLEXO_SAME
  auto list = [](const auto& x, const auto& y, const std::string& name,
                 const auto& same) -> std::string {
    if (x.size() != y.size()) return name + ".size()";
    for (size_t i = 0; i < x.size(); ++i) {
      std::string d = same(x[i], y[i], name + "[" + std::to_string(i) + "]");
      if (!d.empty()) return d;
    }
    return {};
  };
  std::string d = list(a.m_columns, b.m_columns, "columns", column);
  if (d.empty()) d = list(a.m_gCells, b.m_gCells, "gCells", cell);
  if (d.empty()) d = list(a.m_xCells, b.m_xCells, "xCells", cell);
  if (d.empty()) {
    d = list(a.m_exprList, b.m_exprList, "exprList",
             [](const auto& x, const auto& y, const std::string& where) -> std::string {
               return x->Text() == y->Text() ? std::string() : where;
             });
  }
  return d;
}

}  // namespace gridformat_check

#undef PLEXO_MODEL_FIELDS
#undef PLEXO_COLUMN_FIELDS
#undef PLEXO_COLUMN_RARE_FIELDS
#undef PLEXO_HEADER_CELL_FIELDS
