// Framesets ("Korvane.Frameset.1"): a frame's window divided into columns or rows of frames,
// each cell sized in pixels, in percent or as a share of the rest ("*"), a cell possibly
// holding a nested frameset that divides it the other way, and frames that overlap the
// previous cell. The frames are ordinary child frames of the owner's provider; the frameset
// creates them and keeps their rectangles.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/ole_control.h"
#include "platform/com/variant.h"
#include "platform/win/defs.h"

struct IFrameProvider;

constexpr CLSID CLSID_Frameset = plat::GuidFromLiteral("251466DF-923C-4FE8-BEAE-94679A37321F");
inline constexpr char16_t kFramesetProgId[] = u"Korvane.Frameset.1";

constexpr DISPID DISPID_FS_AddFrame = 1;
constexpr DISPID DISPID_FS_OverlapFrame = 2;
constexpr DISPID DISPID_FS_CreateSubFrameset = 3;
constexpr DISPID DISPID_FS_size = 4;
constexpr DISPID DISPID_FS_OnResizeEvent = 5;
constexpr DISPID DISPID_FS_GetFrameLinkInfoById = 6;

struct IFrameset : IDispatch {
  virtual HRESULT AddFrame(BSTR bstrID, BSTR bstrURL, VARIANT varSize, VARIANT varShow,
                           VARIANT varBorder, VARIANT varResize, VARIANT varEventChain) = 0;
  virtual HRESULT OverlapFrame(BSTR bstrID, BSTR bstrURL, VARIANT varShow, VARIANT varBorder,
                               VARIANT varEventChain) = 0;
  virtual HRESULT get_CreateSubFrameset(BSTR bstrSortType, VARIANT varSize, IDispatch** pVal) = 0;
  virtual HRESULT get_size(BSTR bstrID, VARIANT* pVal) = 0;
  virtual HRESULT put_size(BSTR bstrID, VARIANT value) = 0;
  virtual HRESULT _OnResizeEvent(RECT rcBase) = 0;
  // *pvarInfo: VT_BYREF | VT_UI1 pointing at the entry, valid until the frameset changes.
  virtual HRESULT _GetFrameLinkInfoById(BSTR bstrID, INT* pnOverlapIndex, VARIANT* pvarInfo) = 0;
};
PLAT_INTERFACE_IID(IFrameset, IDispatch, "FC22B17F-1EB7-4098-83FF-4AB4F418F073");

constexpr int kFramesetCols = 0;
constexpr int kFramesetRows = 1;
constexpr int kFramesetEntryLimit = 20;
constexpr LONG kFramesetStar = -1;
// get CreateFrameset on a provider that has a frameset already.
constexpr HRESULT kFramesetExists = 1410;
inline constexpr char16_t kSubFramesetUnitId[] = u"SubFramesetUnit";

class CFrameset;

struct FramesetEntry {
  std::u16string id;
  plat::CComPtr<CFrameset> sub;          // kind 1: the nested frameset
  std::vector<std::u16string> overlaps;  // frames added with OverlapFrame after this one
  LONG x = 0, y = 0, cx = 0, cy = 0;
  LONG size = 0;     // pixels, percent, or kFramesetStar
  LONG percent = 0;  // 1 when size is a percentage
  LONG kind = 0;     // 0 frame, 1 sub-frameset
};

struct FramesetBase {
  LONG x = 0, y = 0, width = 0, height = 0;
};

// Reads a size: a text's leading number, a percentage when "%" comes before any "*", "*"
// when "*" comes first; empty or null is "*"; any other value its number in pixels.
void ParseFramesetSize(const VARIANT& value, LONG* size, LONG* percent);
// A truth value: VT_BOOL as it is; a text beginning with "false" or "no" is false, with
// "true" or "yes" true (any case); anything else the default.
bool ParseFramesetBool(const VARIANT& value, bool fallback);
// Sets every entry's rectangle from the sizes, dividing the base along the orientation.
void LayOutFrameset(std::span<FramesetEntry> entries, int orientation, const FramesetBase& base);

class CFrameset : public plat::ComObject<plat::DispatchImpl<CFrameset, IFrameset>, IObjectSafety> {
 public:
  CFrameset() = default;
  ~CFrameset() override;
  static std::span<const plat::DispMember<CFrameset>> DispMembers();

  // IFrameset
  HRESULT AddFrame(BSTR bstrID, BSTR bstrURL, VARIANT varSize, VARIANT varShow, VARIANT varBorder,
                   VARIANT varResize, VARIANT varEventChain) override;
  HRESULT OverlapFrame(BSTR bstrID, BSTR bstrURL, VARIANT varShow, VARIANT varBorder,
                       VARIANT varEventChain) override;
  HRESULT get_CreateSubFrameset(BSTR bstrSortType, VARIANT varSize, IDispatch** pVal) override;
  HRESULT get_size(BSTR bstrID, VARIANT* pVal) override;
  HRESULT put_size(BSTR bstrID, VARIANT value) override;
  HRESULT _OnResizeEvent(RECT rcBase) override;
  HRESULT _GetFrameLinkInfoById(BSTR bstrID, INT* pnOverlapIndex, VARIANT* pvarInfo) override;

  // IObjectSafety: safe for untrusted callers and data.
  HRESULT GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) override;
  HRESULT SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) override;

  // Script entries of the members whose arguments script may leave out.
  HRESULT ScriptAddFrame(BSTR id, BSTR url, VARIANT size, VARIANT show, VARIANT border,
                         VARIANT resize, VARIANT chain);
  HRESULT ScriptOverlapFrame(BSTR id, BSTR url, VARIANT show, VARIANT border, VARIANT chain);
  HRESULT ScriptCreateSubFrameset(BSTR type, VARIANT size, VARIANT* out);

  // The owner's side.
  void Init(IFrameProvider* owner, int orientation, const FramesetBase& base);
  // The owner goes: every member call fails from now on, here and in the nested framesets.
  void DetachOwner();
  // Reads "cols" (0) or "rows" (1), any case; -1 otherwise.
  static int OrientationOf(BSTR text);
  const std::vector<FramesetEntry>& Entries() const { return entries_; }

 private:
  // The entry that holds the frame (its own ID or an overlap ID), searched into nested
  // framesets; *holder gets the frameset whose entry it is.
  FramesetEntry* Find(std::u16string_view id, CFrameset** holder, INT* overlap_index);
  HRESULT CreateMember(BSTR id, BSTR url, bool show, bool border, bool chain);
  void Apply();
  void Place(const std::u16string& id, const FramesetEntry& cell);

  IFrameProvider* owner_ = nullptr;  // not owned
  std::vector<FramesetEntry> entries_;
  int orientation_ = kFramesetCols;
  FramesetBase base_;
};

// Registers the class with the class registry (by its class id and ProgIDs).
HRESULT RegisterFrameset();
