// The property frame: the dialog in which a design tool shows a control's property pages.
// It asks the first object's ISpecifyPropertyPages for the pages' CLSIDs, creates each page
// through the class registry, gives it a site and the objects, activates one page at a time
// into its own window and runs Apply, OK and Cancel over the pages. A headless model: a test
// opens the frame on a control, edits the active page's fields by id, applies and reads the
// control.
//
// Design-tool records: a design tool that picked something (a service, its record sets and
// variables) hands the active page a typed record through SendDesignToolRecord; a page that
// knows the record's type answers it through IDesignToolNotice, any other ignores it. This
// takes the place of a command message that carried a raw pointer, so no message is ever
// read as a pointer.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/com/property_page.h"
#include "platform/win/defs.h"

namespace plat::win {

// The base of every record a design tool hands a page.
struct DesignToolRecord {
  virtual ~DesignToolRecord() = default;
};

// A service chosen in a design tool: the service, its server, how to build the action path,
// its record sets (with their directions) and its variables.
struct ServiceDescription : DesignToolRecord {
  std::u16string service_name;
  std::u16string server_address;
  LONG action_mode = 0;  // 1: build an action path from context, module and service name
  std::u16string context_path;
  std::u16string module;
  std::vector<std::u16string> recordset_ids;
  std::vector<LONG> direction_flags;  // parallel to recordset_ids: 1 input, 0 output
  LONG current_pair = -1;             // index into recordset_ids; -1 none
  std::vector<std::u16string> first_variables;
  std::vector<std::u16string> second_variables;
  LONG current_variable = -1;  // index into the variable lists; -1 none
};

}  // namespace plat::win

struct IDesignToolNotice : IUnknown {
  // S_OK when the page took the record, S_FALSE when it does not know its type.
  virtual HRESULT OnDesignToolRecord(const plat::win::DesignToolRecord& record) = 0;
};
PLAT_INTERFACE_IID(IDesignToolNotice, IUnknown, "6C0B5E2A-31F4-4D8B-9A7E-2E51C0D4B813");

namespace plat::win {

class PropertyFrame {
 public:
  PropertyFrame();
  ~PropertyFrame();
  PropertyFrame(const PropertyFrame&) = delete;
  PropertyFrame& operator=(const PropertyFrame&) = delete;

  // Opens the frame on the objects (the pages are those the first object names) and
  // activates the first page. E_NOINTERFACE when the first object names no pages;
  // the failure of a page that cannot be created.
  HRESULT Open(std::span<IUnknown* const> objects, HWND owner = nullptr);
  bool IsOpen() const { return window_ != nullptr; }

  size_t PageCount() const { return pages_.size(); }
  IPropertyPage* Page(size_t index) const;
  const CLSID& PageClsid(size_t index) const;
  std::u16string PageTitle(size_t index) const;
  // Deactivates the active page and activates page index.
  HRESULT ShowPage(size_t index);
  size_t ActiveIndex() const { return active_; }
  // The frame's window and the active page's window.
  HWND Window() const { return window_; }
  HWND PageWindow() const;
  // The flags the page last told its site (OnStatusChange); 0 before it told any.
  DWORD LastStatus(size_t index) const;
  // True when a page answers IsPageDirty with S_OK.
  bool AnyDirty() const;

  // Applies every dirty page in page order; the first failure stops and is answered.
  HRESULT Apply();
  // Apply, and close the frame when it succeeded.
  HRESULT Ok();
  // Closes the frame without applying.
  void Cancel() { Close(); }
  void Close();

  // Hands the active page a design tool's record: S_OK when it took it, S_FALSE when the
  // page does not answer such records, E_UNEXPECTED with no page open.
  HRESULT SendDesignToolRecord(const DesignToolRecord& record);

 private:
  class Site;
  struct Entry {
    CLSID clsid;
    CComPtr<IPropertyPage> page;
    CComPtr<Site> site;
    std::u16string title;
    SIZEL size;
  };

  std::vector<Entry> pages_;
  std::vector<CComPtr<IUnknown>> objects_;
  HWND window_ = nullptr;
  size_t active_ = 0;
  bool activated_ = false;
};

}  // namespace plat::win
