// The framework a property page is built on: IPropertyPage over a dialog template (the page's
// window is a child dialog of the frame's), the objects it edits, the dirty flag told to the
// page site, the control's change notices (IPropertyNotifySink, connected to every object
// that offers the point) and design-tool records (IDesignToolNotice). A page derives from it,
// gives its template and texts, and handles its dialog's messages and Apply.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/connection_point.h"
#include "platform/com/property_page.h"
#include "platform/win/dialog.h"
#include "platform/win/property_frame.h"

namespace plat::win {

class PropertyPageBase : public ComObject<IPropertyPage, IPropertyNotifySink, IDesignToolNotice> {
 public:
  // ---- IPropertyPage ----
  HRESULT SetPageSite(IPropertyPageSite* site) override;
  HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal) override;
  HRESULT Deactivate() override;
  HRESULT GetPageInfo(PROPPAGEINFO* info) override;
  HRESULT SetObjects(ULONG count, IUnknown** objects) override;
  HRESULT Show(UINT command) override;
  HRESULT Move(LPCRECT rect) override;
  HRESULT IsPageDirty() override { return dirty_ ? S_OK : S_FALSE; }
  HRESULT Apply() override;
  HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }

  // ---- IPropertyNotifySink: a property of the edited control changed ----
  HRESULT OnChanged(DISPID id) override;
  HRESULT OnRequestEdit(DISPID) override { return S_OK; }

  // ---- IDesignToolNotice ----
  HRESULT OnDesignToolRecord(const DesignToolRecord& record) override;

  // The page's dialog window; null while the page is not active.
  HWND Dialog() const { return dialog_; }

 protected:
  PropertyPageBase() = default;
  ~PropertyPageBase() override;

  // What a page gives: its dialog template and its texts (title, doc string, help file).
  virtual const DialogTemplate& Template() const = 0;
  virtual std::u16string_view Title() const = 0;
  virtual std::u16string_view DocString() const { return {}; }
  virtual std::u16string_view HelpFile() const { return {}; }

  // Dialog messages. OnInitDialog runs after the controls are made; OnCommand for every
  // WM_COMMAND, OnNotify for every WM_NOTIFY; OnCtlColorStatic answers a brush or null
  // (default painting).
  virtual void OnInitDialog() {}
  virtual void OnCommand(int /*id*/, WORD /*code*/) {}
  virtual void OnNotify(const NMHDR& /*header*/) {}
  virtual HBRUSH OnCtlColorStatic(HDC /*dc*/, HWND /*control*/) { return nullptr; }
  // Any other message of the dialog: true when handled, with its result in *result.
  virtual bool OnMessage(UINT /*message*/, WPARAM, LPARAM, LRESULT* /*result*/) { return false; }
  // Writes the dialog's values to the objects; the base clears the dirty flag on success.
  virtual HRESULT ApplyToObjects() = 0;
  // A property of the first object changed (a change notice); by default nothing.
  virtual void OnObjectChanged(DISPID /*id*/) {}
  // A design tool's record; S_FALSE for a record the page does not know.
  virtual HRESULT OnRecord(const DesignToolRecord& /*record*/) { return S_FALSE; }

  const std::vector<CComPtr<IUnknown>>& Objects() const { return objects_; }
  // The client site of an object (IOleObject::GetClientSite); null when it has none.
  static CComPtr<IOleClientSite> ClientSiteOf(IUnknown* object);

  // The dirty flag; a change is told to the site (PROPPAGESTATUS_DIRTY | _VALIDATE when set,
  // 0 when cleared), a repeated value tells nothing.
  void SetDirty(bool dirty);
  bool Dirty() const { return dirty_; }

  // Dialog item helpers. Texts are read whole, whatever their length.
  HWND Item(int id) const { return dialog_ ? GetDlgItem(dialog_, id) : nullptr; }
  std::u16string Text(int id) const;
  void SetText(int id, std::u16string_view text);
  bool Checked(int id) const;
  void SetChecked(int id, bool checked);
  void Enable(int id, bool enable);
  void Enable(std::span<const int> ids, bool enable);
  // Combo boxes: the items, the selection (-1 for none), the item texts.
  void FillCombo(int id, std::span<const std::u16string_view> items);
  void ClearCombo(int id);
  void AddComboItem(int id, std::u16string_view item);
  int ComboSelection(int id) const;
  void SelectCombo(int id, int index);
  int ComboCount(int id) const;
  std::u16string ComboItem(int id, int index) const;

  // A failing put during Apply: the thread's error description (or the result as text) in a
  // message box captioned "Error" with the warning icon; answers the put's result, so that
  // the frame learns why Apply failed.
  HRESULT ReportPutFailure(HRESULT hr);

  // A solid brush of `colour` for a colour swatch (the answer of OnCtlColorStatic), kept
  // until the next swatch brush or the page's end.
  HBRUSH SwatchBrush(COLORREF colour);

 private:
  static INT_PTR DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  void Connect();
  void Disconnect();

  CComPtr<IPropertyPageSite> site_;
  std::vector<CComPtr<IUnknown>> objects_;
  std::vector<std::pair<CComPtr<IConnectionPoint>, DWORD>> advises_;
  HWND dialog_ = nullptr;
  HBRUSH swatch_brush_ = nullptr;
  bool dirty_ = false;
  bool applying_ = false;
  bool initialising_ = false;
};

}  // namespace plat::win
