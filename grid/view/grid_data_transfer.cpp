// The grid window's side of data drag and drop and of copy and paste: the drop target
// registered with the window, the drop and paste messages handed to the grid, and the drag
// a press on a body cell prepares and the first move with the button down starts.
#include "common/drop_target.h"
#include "grid/view/grid_view.h"

namespace {

constexpr UINT kPasteMessage = 0x85E;
constexpr UINT kCopyMessage = 0x85F;

}  // namespace

void CGridView::RegisterDropTarget(HWND hwnd) {
  drop_target_ = std::make_unique<CDropTarget>(hwnd);
}

void CGridView::RevokeDropTarget() { drop_target_.reset(); }

bool CGridView::OnDataMessage(UINT message, WPARAM wParam, LRESULT* result) {
  const auto* info = reinterpret_cast<const DropInfo*>(wParam);
  switch (message) {
    case kPasteMessage:
      g.OnPasteMsg();
      *result = 0;
      return true;
    case kCopyMessage:
      g.OnCopyMsg();
      *result = 0;
      return true;
    case kDragEnterMessage:
      *result = info ? g.OnDataDragEnter(*info) : 0;
      return true;
    case kDragOverMessage:
      *result = info ? g.OnDataDragOver(*info) : 0;
      return true;
    case kDragLeaveMessage:
      *result = g.OnDataDragLeave();
      return true;
    case kDropMessage:
      *result = info ? g.OnDataDrop(*info) : 0;
      return true;
    default:
      return false;
  }
}

// The end of every left press: on a body cell right of the indicator, and while the
// editor is not always shown, OnDataDragBefore may prepare a drag of the cell.
void CGridView::OnDataPress(LONG x, LONG y) {
  g.ClearDataDrag();
  if (g.m_allShowEdit || x <= g.m_indWidth) return;
  int area = 0, col = -1;
  HitTestCell(x, y, &area, &col);
  if (area >= 0 && area < g.GetRowCount() && col >= 0) g.PrepareDataDrag(area, col);
}

// A prepared drag starts with the first move away from the press with the button down.
void CGridView::OnDataMove(WPARAM keys) {
  if (!(keys & MK_LBUTTON) || g.DataDragKind() == 0) return;
  if (mouse_x_ == press_x_ && mouse_y_ == press_y_) return;
  g.StartDataDrag();
  g.ClearDataDrag();
}
