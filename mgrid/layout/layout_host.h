// What the multi-row grid's layout readers (and later LayoutInfo) ask of the grid engine:
// compiling '@' values, datasets and pictures of the page, its error event, its window
// border, its shared pictures and the steps that re-apply a changed layout.
#pragma once

#include <string_view>

#include "interfaces/dataset.h"
#include "mgrid/expr/expr.h"
#include "platform/gdi/types.h"

// The engine's own pictures, shared read-only by every record that draws them.
enum MGridPicture : int {
  kPictureSortUp = 208,
  kPictureSortDown = 211,
  kPictureUnchecked = 223,
  kPictureChecked = 224,
  kPictureRadioOff = 226,
  kPictureRadioOn = 227,
};

// OnError codes of the grid's layouts and expressions.
enum MGridLayoutError : long {
  kErrorColumnInfo = 0,
  kErrorBackgroundInfo = 1,
  kErrorIndicatorInfo = 2,
  kErrorMenuInfo = 3,
  kErrorExpression = 4,
};

class CMGridLayoutHost {
 public:
  virtual ~CMGridLayoutHost() = default;

  // Compiles the text after the "@" into an expression the engine keeps; on a compile error
  // the engine fires OnError 4 "Expression Error" and answers null.
  virtual CMGridExpr* CompileExpression(std::u16string_view text) = 0;
  // A dataset control of the page by element id (with a reference the caller releases).
  virtual bool FindDataSet(std::u16string_view id, IDataSetU** out) = 0;
  // The picture of a path or URL, owned by the caller; null when it cannot be had.
  virtual HBITMAP DownloadImage(std::u16string_view path) = 0;
  virtual void FireError(long code) = 0;
  // Applies a window border style (0-4) to the control window and gives it the focus; -1
  // re-applies the style it has.
  virtual void ApplyWindowBorder(int style) = 0;
  // One of the engine's shared pictures (MGridPicture).
  virtual HBITMAP GetPicture(int id) = 0;

  // The steps that re-apply a changed layout.
  virtual void ApplyBackgroundMode() = 0;
  virtual void BindSuppressColumns() = 0;
  virtual void LoadImageColumns() = 0;
  virtual void OffsetColumns(int pixels) = 0;
  virtual void BuildRows() = 0;
  virtual void UpdateScrollBars(int which) = 0;
  virtual void RebuildRowList() = 0;
  virtual void ScrollLeftStop() = 0;
  virtual void ScrollRightStop() = 0;
  virtual void UpdateFixedColumns() = 0;
  virtual void ScrollColumnIntoView() = 0;
  virtual void Redraw(const RECT* rect) = 0;

  // LayoutInfo's side effects (a host without them does nothing).
  // Rewrites the stored ColumnInfo: the COLUMN with the id gets the attribute.
  virtual int SetColumnViewInXml(std::u16string_view, std::u16string_view, std::u16string_view) {
    return 0;
  }
  // A column was hidden (the current column's rows are refilled).
  virtual void OnColumnHidden(const CMGridColumn&) {}
  // The level column changed: the rows, the vertical bar and the screen rows again.
  virtual void RebuildTreeRows() {}
  // A header's fix flag changed: back to the start, the fixed columns and the bar again.
  virtual void RefixColumns() {}
};
