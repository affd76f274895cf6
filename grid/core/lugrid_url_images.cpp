// The grid's picture slots: fifteen named pictures, loaded from URLs given in UrlImages,
// SingleUrlImage and UrlImageProp, that replace the built-in pictures of the indicator
// column, the header corner, the cell buttons and the sort marks; and the image set named
// by ImgDataID, whose pictures image columns show.
#include <algorithm>
#include <array>

#include "common/picture_download.h"
#include "common/tag_markup.h"
#include "common/wide_string.h"
#include "grid/core/lugrid_control.h"

using plat::CComBSTR;
using plat::CComPtr;

namespace {

constexpr LONG kImageSetCookie = 2;

// Type names by slot; "PopupButton" and "ComboButton" are the spellings also taken.
constexpr std::array<const char16_t*, kGridPictureSlots> kSlotNames = {
    u"Insert",       u"InsertSelected",   u"Delete",         u"DeleteSelected",
    u"Update",       u"UpdateSelected",   u"CurrentRow",     u"PopupBotton",
    u"ComboBotton",  u"DisableIndicator", u"FocusIndicator", u"NonFocusIndicator",
    u"Sortable",     u"SortedUp",         u"SortedDown"};

bool Is(std::u16string_view a, const char16_t* b) {
  return StrICmpW(std::u16string(a).c_str(), b) == 0;
}

std::u16string FitName(int fit, bool strict) {
  switch (fit) {
    case 1:
      return u"Fit";
    case 0:
      return u"AutoFit";
    case 2:
      return u"Original";
    default:
      return strict ? u"" : u"Original";
  }
}

}  // namespace

// ---- The picture loader of a slot ----

void CGridPictureLoader::ApplyAttribute(std::u16string_view key, std::u16string_view value) {
  if (Is(key, u"Url")) {
    m_url = value;
  } else if (Is(key, u"Fit")) {
    if (Is(value, u"Fit")) m_fit = 1;
    if (Is(value, u"Original")) m_fit = 2;
    if (Is(value, u"AutoFit")) m_fit = 0;
  } else if (Is(key, u"Align")) {
    if (Is(value, u"Left")) m_align = 0;
    if (Is(value, u"Right")) m_align = 4;
    if (Is(value, u"Center")) m_align = 3;
  } else if (Is(key, u"Flat")) {
    if (Is(value, u"TRUE")) m_flat = 1;
    if (Is(value, u"FALSE")) m_flat = 0;
  }
}

// ---- Slots ----

int CLuGridU::PictureSlotFromName(std::u16string_view name) {
  if (Is(name, u"PopupButton")) return 7;
  if (Is(name, u"ComboButton")) return 8;
  for (size_t i = 0; i < kSlotNames.size(); ++i) {
    if (Is(name, kSlotNames[i])) return static_cast<int>(i);
  }
  return -1;
}

IPicture* CLuGridU::SlotPicture(int slot) const {
  if (slot < 0 || slot >= kGridPictureSlots || !m_pictureSlots[slot]) return nullptr;
  const CGridPictureLoader& holder = *m_pictureSlots[slot];
  return holder.GetStatus() == CUrlLoader::kFinished ? holder.Picture() : nullptr;
}

int CLuGridU::SlotFit(int slot) const {
  if (slot < 0 || slot >= kGridPictureSlots || !m_pictureSlots[slot]) return 0;
  return m_pictureSlots[slot]->m_fit;
}

void CLuGridU::StartSlot(int slot, CComPtr<CGridPictureLoader> holder) {
  if (m_pictureSlots[slot]) m_pictureSlots[slot]->Abort();
  m_pictureSlots[slot] = holder;
  // Asynchronous, with the page's cookies; a refused URL is never loaded and the built-in
  // picture stays.
  PictureRequest request;
  request.url = holder->m_url;
  request.max_bytes = kMaxUrlPictureBytes;
  StartPictureDownload(holder.get(), request, this, m_codePage, site_);
}

void CLuGridU::ReleaseSlots() {
  for (auto& holder : m_pictureSlots) {
    if (holder) holder->Abort();
    holder.Release();
  }
}

void CLuGridU::LoadUrlImages() {
  ReleaseSlots();
  if (m_urlImagesText.empty()) return;
  CTagItemArray items;
  ParseTagMarkup(items, m_urlImagesText.c_str());
  std::vector<CComPtr<CGridPictureLoader>> holders;
  CComPtr<CGridPictureLoader> current;
  for (int i = 0; i < items.GetCount(); ++i) {
    const CTagItem* item = items[i];
    if (item->kind == CTagItem::kOpenTag && Is(plat::BstrView(item->name), u"I")) {
      if (holders.size() >= kMaxUrlImageRecords) {
        current.Release();  // records past the bound have no holder
        continue;
      }
      current = plat::MakeComObject<CGridPictureLoader>();
      holders.push_back(current);
    } else if (item->kind == CTagItem::kAttribute && current) {
      const std::u16string_view key = plat::BstrView(item->name);
      const std::u16string_view value = plat::BstrView(item->value);
      if (Is(key, u"Type")) {
        current->m_slot = PictureSlotFromName(value);
      } else {
        current->ApplyAttribute(key, value);
      }
    }
  }
  for (auto& holder : holders) {
    if (holder->m_slot >= 0) StartSlot(holder->m_slot, holder);
  }
}

void CLuGridU::RepaintAll() {
  if (!m_redraw) return;
  m_redraw = VARIANT_FALSE;
  RedrawNow(TRUE, FALSE, 0, m_rowsOnScreen);
  m_redraw = VARIANT_TRUE;
}

HRESULT CLuGridU::get_UrlImages(BSTR* value) {
  if (!value) return E_POINTER;
  *value = SysAllocString(m_urlImagesText.c_str());
  return S_OK;
}

HRESULT CLuGridU::put_UrlImages(BSTR value) {
  m_urlImagesText = plat::BstrView(value);
  if (UserMode()) LoadUrlImages();
  return S_OK;
}

HRESULT CLuGridU::get_SingleUrlImage(BSTR type, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  if (!type) return S_OK;
  const int slot = PictureSlotFromName(plat::BstrView(type));
  if (slot < 0 || !m_pictureSlots[slot]) return S_OK;
  const CGridPictureLoader& h = *m_pictureSlots[slot];
  const std::u16string text = u"Url='" + h.m_url + u"', Fit='" + FitName(h.m_fit, false) +
                              u"', Flat='" + (h.m_flat ? u"True" : u"False") + u"'";
  *value = SysAllocString(text.c_str());
  return S_OK;
}

HRESULT CLuGridU::put_SingleUrlImage(BSTR type, BSTR value) {
  if (!type) return S_OK;
  const int slot = PictureSlotFromName(plat::BstrView(type));
  if (slot < 0) return S_OK;
  auto holder = plat::MakeComObject<CGridPictureLoader>();
  holder->m_slot = slot;
  CTagItemArray items;
  ParseTagMarkup(items, value ? value : u"");
  for (int i = 0; i < items.GetCount(); ++i) {
    const CTagItem* item = items[i];
    if (item->kind != CTagItem::kAttribute) continue;
    const std::u16string_view key = plat::BstrView(item->name);
    if (!Is(key, u"Type")) holder->ApplyAttribute(key, plat::BstrView(item->value));
  }
  StartSlot(slot, holder);
  return S_OK;
}

HRESULT CLuGridU::get_UrlImageProp(BSTR type, BSTR property, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  if (!type || !property) return S_OK;
  const int slot = PictureSlotFromName(plat::BstrView(type));
  if (slot < 0 || !m_pictureSlots[slot]) return S_OK;
  const CGridPictureLoader& h = *m_pictureSlots[slot];
  const std::u16string_view name = plat::BstrView(property);
  std::u16string text;
  if (Is(name, u"Url")) {
    text = h.m_url;
  } else if (Is(name, u"Fit")) {
    text = FitName(h.m_fit, true);
  } else if (Is(name, u"Flat")) {
    text = h.m_flat ? u"True" : u"False";
  } else if (Is(name, u"Align")) {
    text = h.m_align == 0 ? u"Left" : h.m_align == 4 ? u"Right" : h.m_align == 3 ? u"Center"
                                                                                : u"";
  }
  *value = SysAllocString(text.c_str());
  return S_OK;
}

HRESULT CLuGridU::put_UrlImageProp(BSTR type, BSTR property, BSTR value) {
  if (!type || !property) return S_OK;
  const int slot = PictureSlotFromName(plat::BstrView(type));
  if (slot < 0) return S_OK;
  const std::u16string_view name = plat::BstrView(property);
  if (Is(name, u"Url")) {
    auto holder = plat::MakeComObject<CGridPictureLoader>();
    holder->m_slot = slot;
    if (m_pictureSlots[slot]) {
      holder->m_fit = m_pictureSlots[slot]->m_fit;
      holder->m_align = m_pictureSlots[slot]->m_align;
    }
    holder->m_url = plat::BstrView(value);
    StartSlot(slot, holder);
    return S_OK;
  }
  if (!m_pictureSlots[slot] || !value) return S_OK;
  if (Is(name, u"Fit") || Is(name, u"Align") || Is(name, u"Flat")) {
    m_pictureSlots[slot]->ApplyAttribute(name, plat::BstrView(value));
  }
  return S_OK;
}

// ---- The image set of image columns ----

HRESULT CLuGridU::get_ImgDataID(BSTR* value) {
  if (!value) return E_POINTER;
  *value = SysAllocString(m_imgDataId.c_str());
  return S_OK;
}

HRESULT CLuGridU::put_ImgDataID(BSTR value) {
  if (RefuseWhileExporting()) return E_ACCESSDENIED;
  m_imageSetReady = false;
  const std::u16string id(plat::BstrView(value));
  if (StrICmpW(id.c_str(), m_imgDataId.c_str()) == 0) return S_OK;
  m_imgDataId = id;
  if (!image_link_) return S_OK;
  image_link_->BindByID(this, m_imgDataId.c_str(), kImageSetCookie);
  m_pImageSet = image_link_->Target();
  return S_OK;
}

HRESULT CLuGridU::UpdateImageSet() {
  m_imageRefreshRequested = true;
  if (m_rowMovedSinceImageLoad) ReloadImageColumns();
  return S_OK;
}
