// The tree's pictures: the 13 icons of type mode (the module's PNG resources), the picture
// list of image mode filled from the image set by the names in three dataset columns, each
// distinct name asked once, and the folder pictures on expand and collapse.
#include <cstring>
#include <span>

#include "listctl/tree/row_cells.h"
#include "listctl/tree/tree_control.h"
#include "platform/com/bstr.h"
#include "platform/gdi/image_decode.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/ole_color.h"
#include "platform/gdi/picture.h"
#include "platform/sys/resource.h"
#include "support/ascii.h"

extern const plat::ResourceModule kResourceModule_listctl_tree;

const int kTreeTypeIcons[kTypePictureCount] = {4007, 4004, 4003, 4009, 4005, 4006, 171,
                                               172,  4001, 204,  152,  4002, 4008};

using treecells::ColumnIndexOf;
using treecells::PictureNames;
using treecells::RowCells;

namespace {

constexpr char16_t kPngType[] = u"PNG";
constexpr int kPictureSize = 16;

}  // namespace

// A resource picture as a 32-bit top-down DIB section of premultiplied pixels: the platform's
// form of an icon (and of a bitmap with its alpha). Null when the resource is missing.
HBITMAP LoadTreePicture(int id) {
  HRSRC found = FindResourceW(&kResourceModule_listctl_tree, id, kPngType);
  if (!found) return nullptr;
  DWORD size = SizeofResource(&kResourceModule_listctl_tree, found);
  const auto* bytes =
      static_cast<const uint8_t*>(LoadResource(&kResourceModule_listctl_tree, found));
  plat::gdi::DecodedImage image;
  std::string error;
  if (!bytes || !plat::gdi::DecodeImage(std::span<const uint8_t>(bytes, size), &image, &error))
    return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biWidth = image.width;
  info.bmiHeader.biHeight = -image.height;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) return bitmap;
  auto* out = static_cast<uint32_t*>(bits);
  for (size_t i = 0; i < image.argb.size(); ++i) {
    uint32_t p = image.argb[i];
    uint32_t a = p >> 24;
    auto part = [a](uint32_t c) { return (c * a + 127) / 255; };
    out[i] = a == 255 ? p
                      : (a << 24) | (part((p >> 16) & 0xFF) << 16) | (part((p >> 8) & 0xFF) << 8) |
                            part(p & 0xFF);
  }
  return bitmap;
}

void CLuTreeU::DestroyPictureList() {
  if (tree_ && pictures_ && TreeView_GetImageList(tree_, TVSIL_NORMAL) == pictures_)
    TreeView_SetImageList(tree_, nullptr, TVSIL_NORMAL);
  if (pictures_) ImageList_Destroy(pictures_);
  pictures_ = nullptr;
  std::fill(std::begin(type_pictures_), std::end(type_pictures_), -1);
}

void CLuTreeU::BuildPictureList(bool scan_names) {
  if (image_mode_) {
    LoadImageListFromImgDataSet(scan_names);
  } else {
    BuildTypeImageList();
  }
}

void CLuTreeU::BuildTypeImageList() {
  DestroyPictureList();
  picture_name_count_ = 0;
  picture_names_.Clear();
  pending_names_.Release();
  HIMAGELIST list = ImageList_Create(kPictureSize, kPictureSize, ILC_COLOR, kTypePictureCount, 0);
  COLORREF back = 0;
  if (list && AmbientColour(DISPID_AMBIENT_BACKCOLOR, &back)) ImageList_SetBkColor(list, back);
  for (int i = 0; list && i < kTypePictureCount; ++i) {
    HBITMAP icon = LoadTreePicture(kTreeTypeIcons[i]);
    type_pictures_[i] = ImageList_AddIcon(list, reinterpret_cast<HICON>(icon));
    if (icon) DeleteObject(icon);
  }
  if (!list || ImageList_GetImageCount(list) < kTypePictureCount) {
    if (list) ImageList_Destroy(list);
    std::fill(std::begin(type_pictures_), std::end(type_pictures_), -1);
    ReportError(kTreeErrorImageList, u"image list is NULL");
    return;
  }
  pictures_ = list;
  if (tree_) TreeView_SetImageList(tree_, pictures_, TVSIL_NORMAL);
}

void CLuTreeU::LoadImageListFromImgDataSet(bool scan_names) {
  IDataSetU* data = dataset_.Target();
  if (!data) return;
  picture_name_count_ = 0;
  picture_names_.Clear();
  pending_names_.Release();
  DestroyPictureList();
  HIMAGELIST list = ImageList_Create(kPictureSize, kPictureSize, ILC_COLOR32, kTypePictureCount, 0);
  if (!list) {
    ReportError(kTreeErrorImageList, u"image list is NULL");
    return;
  }
  pictures_ = list;
  COLORREF back = 0;
  if (AmbientColour(DISPID_AMBIENT_BACKCOLOR, &back)) ImageList_SetBkColor(list, back);
  LONG columns = 0;
  if (FAILED(data->get_CountColumn(&columns))) {
    plat::CComBSTR why;
    data->get_ErrorMsg(&why);
    ReportError(kTreeErrorCountColumn, u"ErrorMsg=" + std::u16string(plat::BstrView(why)));
    return;
  }
  IImageSetU* set = image_set_.Target();
  // The names of the picture columns are read by the load that follows, or here.
  pending_names_ = set ? plat::ComQuery<IImageSetUBuf>(set) : nullptr;
  if (scan_names) FinishPictureNames();
  if (tree_) TreeView_SetImageList(tree_, pictures_, TVSIL_NORMAL);
}

LONG CLuTreeU::ImageIndexOfName(LONG row, const std::u16string& column) const {
  return ImageIndexOfName(row, plat::CComBSTR(column));
}

LONG CLuTreeU::ImageIndexOfName(LONG row, BSTR column) const {
  IDataSetU* data = dataset_.Target();
  if (!data) return -1;
  plat::CComVariant value;
  if (FAILED(data->get_NameValue(row, column, &value)) || value.vt != VT_BSTR || !value.bstrVal)
    return -1;
  return PictureOfName(plat::BstrView(value.bstrVal));
}

LONG CLuTreeU::PictureOfName(std::u16string_view name) const {
  const int32_t number = picture_names_.Find(name);
  return number == PictureNames::kNone ? -1 : picture_names_.Position(number);
}

// Every row's picture names, when a build of the picture list left them to a load that did not
// come.
void CLuTreeU::FinishPictureNames() {
  if (!pending_names_) return;
  plat::CComPtr<IImageSetUBuf> buffer = pending_names_;
  pending_names_.Release();
  IDataSetU* data = dataset_.Target();
  if (!data) return;
  const LONG rows = DataSetRowCount();
  RowCells cells(data, {ColumnIndexOf(data, img_d_column_), ColumnIndexOf(data, img_c_column_),
                        ColumnIndexOf(data, img_o_column_)});
  int32_t names[3] = {PictureNames::kNone, PictureNames::kNone, PictureNames::kNone};
  for (LONG row = 1; row <= rows; ++row) {
    cells.Read(row);
    ReadPictureNames(cells, row, 0, buffer, names);
  }
}

// The three picture columns of a row, read in place; each distinct name (A-Z folded) is asked of
// the image set once. names holds each column's name number of the row before: a name repeated
// down a column (an unused column's empty one, a run of one picture) is known already and not
// looked up again; it holds this row's afterwards. The row's numbers of the last reading are
// tried first.
void CLuTreeU::ReadPictureNames(const RowCells& cells, LONG row, size_t first,
                                IImageSetUBuf* buffer, int32_t names[3]) {
  const size_t at = 3 * static_cast<size_t>(row - 1);
  if (row_picture_names_.size() < at + 3) row_picture_names_.resize(at + 3, PictureNames::kNone);
  int32_t* last = &row_picture_names_[at];
  picture_name_count_ += 3;
  for (size_t column = 0; column < 3; ++column) {
    // A column the dataset lacks names "" in every row, known after the first.
    if (names[column] != PictureNames::kNone && !cells.Present(first + column)) continue;
    // The row's name as the last reading found it, compared where the cell lies.
    const char16_t* in_place = cells.InPlaceText(first + column);
    if (in_place && picture_names_.MatchesTerminated(last[column], in_place)) {
      names[column] = last[column];
      continue;
    }
    std::u16string_view text;
    cells.Text(first + column, &text);
    int32_t number = last[column];
    if (!picture_names_.Matches(number, text)) {
      number =
          picture_names_.Matches(names[column], text) ? names[column] : picture_names_.Find(text);
    }
    if (number == PictureNames::kNone) {
      LONG position = -1;
      plat::CComPtr<IPicture> picture;
      plat::CComBSTR name(text);
      SHORT type = PICTYPE_NONE;
      OLE_HANDLE handle = 0;
      if (pictures_ && SUCCEEDED(buffer->GetPicture(name, &picture)) && picture &&
          SUCCEEDED(picture->get_Type(&type)) && SUCCEEDED(picture->get_Handle(&handle))) {
        if (type == PICTYPE_BITMAP) {
          position = ImageList_Add(pictures_, reinterpret_cast<HBITMAP>(handle), nullptr);
        } else if (type == PICTYPE_ICON) {
          position = ImageList_AddIcon(pictures_, reinterpret_cast<HICON>(handle));
        }
      }
      number = picture_names_.Add(text, position);
    }
    names[column] = number;
    last[column] = number;
  }
}

LONG CLuTreeU::TypeNodePicture(LONG type) const {
  // By table rather than by branches: a load's types come in any order.
  static constexpr TreeTypePicture kOfType[] = {kPicOtherNode, kPicType1Node, kPicType2Node,
                                                kPicType3Node, kPicType4Node, kPicType5Node};
  const bool known = type >= 1 && type <= 5;
  return type_pictures_[kOfType[known ? type : 0]];
}

// The folder picture of a type; -1 for types 3 and 5, whose picture never changes.
LONG CLuTreeU::TypeFolderPicture(LONG type, bool expanded) const {
  switch (type) {
    case 1:
      return type_pictures_[expanded ? kPicType1Open : kPicType1Closed];
    case 2:
      return type_pictures_[expanded ? kPicType2Open : kPicType2Closed];
    case 3:
    case 5:
      return -1;
    case 4:
      return type_pictures_[expanded ? kPicType4Open : kPicType4Node];
    default:
      return type_pictures_[expanded ? kPicOtherOpen : kPicOtherClosed];
  }
}

void CLuTreeU::SetItemPicture(HTREEITEM item, LONG picture) {
  if (!tree_ || !item) return;
  TVITEMW fields;
  fields.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  fields.hItem = item;
  fields.iImage = fields.iSelectedImage = static_cast<int>(picture);
  TreeView_SetItem(tree_, &fields);
}

void CLuTreeU::UpdateFolderPicture(bool expanded, HTREEITEM item) {
  if (use_image_ == 0) return;
  const CTreeNodeData* node = NodeOf(item);
  if (!node || node->type == 3 || node->type == 5) return;
  SetItemPicture(item, TypeFolderPicture(node->type, expanded));
  ViewChange();
}

void CLuTreeU::UpdateImagePicture(bool expanded, HTREEITEM item) {
  if (use_image_ == 0) return;
  const CTreeNodeData* node = NodeOf(item);
  if (!node) return;
  LONG picture = expanded ? node->open_picture : node->closed_picture;
  if (picture == -1) return;
  SetItemPicture(item, picture);
  ViewChange();
}

// ---- Picture properties -----------------------------------------------------------------

HRESULT CLuTreeU::get_UseImage(VARIANT_BOOL* value) {
  if (!value) return E_POINTER;
  *value = use_image_;
  return S_OK;
}
HRESULT CLuTreeU::put_UseImage(VARIANT_BOOL value) {
  MarkSet(DISPID_TREE_UseImage);
  const bool was_on = use_image_ == VARIANT_TRUE;
  const bool on = value == VARIANT_TRUE;
  use_image_ = value;
  if (tree_ && on && !was_on) {
    BuildPictureList();
  } else if (tree_ && !on && was_on) {
    DestroyPictureList();
    picture_name_count_ = 0;
    picture_names_.Clear();
    pending_names_.Release();
  }
  return S_OK;
}

HRESULT CLuTreeU::get_ImgDataID(BSTR* value) {
  if (!value) return E_POINTER;
  *value = plat::AllocBstr(img_data_id_);
  return S_OK;
}
HRESULT CLuTreeU::put_ImgDataID(BSTR value) {
  MarkSet(DISPID_TREE_ImgDataID);
  std::u16string_view id = plat::BstrView(value);
  if (support::EqualNoCaseAscii(id, img_data_id_)) return S_OK;
  img_data_id_ = id;
  image_set_.Bind(this, img_data_id_.c_str());
  image_mode_ = image_set_.Target() != nullptr;
  if (!image_mode_) ReportError(kTreeErrorNoPeer, u"ImgDataset=NULL");
  return S_OK;
}

#define TREE_PICTURE_COLUMN(name, field, error)                  \
  HRESULT CLuTreeU::get_##name(BSTR* value) {                    \
    if (!value) return E_POINTER;                                \
    *value = plat::AllocBstr(field);                             \
    return S_OK;                                                 \
  }                                                              \
  HRESULT CLuTreeU::put_##name(BSTR value) {                     \
    PutColumn(DISPID_TREE_##name, value, &field);                \
    if (tree_) CheckPictureColumn(field, error, u## #name u":"); \
    return S_OK;                                                 \
  }
TREE_PICTURE_COLUMN(ImgDColumn, img_d_column_, kTreeErrorImgDColumn)
TREE_PICTURE_COLUMN(ImgOColumn, img_o_column_, kTreeErrorImgOColumn)
TREE_PICTURE_COLUMN(ImgCColumn, img_c_column_, kTreeErrorImgCColumn)
#undef TREE_PICTURE_COLUMN
