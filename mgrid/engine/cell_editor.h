// The multi-row grid's two editor windows: CMGridEdit, a subclassed EDIT child for typed
// input with the grid's numeric and length filter, and CMGridCombo, a subclassed pop-up
// "ComboLBox" list. Both report what the user does to the grid window by WM_COMMAND
// notifications (the codes below); the grid decides what happens.
#pragma once

#include <string>
#include <string_view>

#include "platform/win/defs.h"

// WM_COMMAND notifications of the editors (wParam; the low word for the list's focus).
constexpr WPARAM kEditorFocusIn = 7;      // in the high word for the edit, low for the list
constexpr WPARAM kEditorFocusOut = 8;     // lParam: the other window
constexpr WPARAM kEditorKeyDown = 0x100;  // lParam: the key
constexpr WPARAM kEditorChar = 0x102;     // lParam: the character taken
constexpr WPARAM kEditorListClick = 0x201;
constexpr WPARAM kEditorAfterKey = 0x403;  // lParam: the key
// The key code the grid gives a Tab it has handled: nothing else reacts to it.
constexpr WPARAM kMGridHandledTab = 255;
// The editors' parking place while they are not in use.
constexpr int kEditorParkPos = -3000;
constexpr int kEditorParkSize = 2000;

// The input type bits of a column's editor.
constexpr int kInputNumeric = 1;
constexpr int kInputUpper = 2;
constexpr int kInputLower = 4;
constexpr int kInputPassword = 8;

// What the edit takes: the input type bits, the most characters, the most digits after
// the point (-1: no point at all).
struct MGridEditFilter {
  int input_type = 0;
  long limit = 0;
  int decimals = -1;
};

// Whether the character may replace the selection [start, end) of the text. Only the
// numeric-only type leaves its "." (or, without one, its "-") out of the count, so a limit of
// 5 takes "123.4" and "12345" but not "123456".
bool MGridEditTakes(const MGridEditFilter& filter, std::u16string_view text, size_t start,
                    size_t end, char16_t c);
// A pasted text passes the same filter character by character: the text that results, with
// the refused characters left out.
std::u16string MGridEditPaste(const MGridEditFilter& filter, std::u16string_view text, size_t start,
                              size_t end, std::u16string_view pasted, size_t* caret);

class CMGridEdit {
 public:
  CMGridEdit() = default;
  ~CMGridEdit() { Destroy(); }
  CMGridEdit(const CMGridEdit&) = delete;
  CMGridEdit& operator=(const CMGridEdit&) = delete;

  void Create(HWND grid);
  void Destroy();
  void Move(const RECT& r);
  void Park();
  HWND Window() const { return hwnd_; }
  std::u16string GetText() const;
  void SetText(std::u16string_view text);

  int active = 0;
  MGridEditFilter filter;
  std::u16string start_text;

  // The subclass procedure (the window's own procedure is called from it).
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  LRESULT Own(UINT message, WPARAM wParam, LPARAM lParam);
  void Notify(WPARAM wParam, LPARAM lParam);
  void Paste();

  HWND hwnd_ = nullptr;
  HWND grid_ = nullptr;
  WNDPROC own_ = nullptr;
};

class CMGridCombo {
 public:
  CMGridCombo() = default;
  ~CMGridCombo() { Destroy(); }
  CMGridCombo(const CMGridCombo&) = delete;
  CMGridCombo& operator=(const CMGridCombo&) = delete;

  void Create(HWND grid);
  void Destroy();
  // Below the cell at screen (x, y), or above it when the screen ends first.
  void Place(int x, int y, int width, int rows, int cell_height);
  void Show();
  void Hide();
  void Park();
  void AddItem(std::u16string_view text);
  void Clear();
  HWND Window() const { return hwnd_; }

  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  LRESULT Own(UINT message, WPARAM wParam, LPARAM lParam);
  void Notify(WPARAM wParam, LPARAM lParam);

  HWND hwnd_ = nullptr;
  HWND grid_ = nullptr;
  WNDPROC own_ = nullptr;
};
