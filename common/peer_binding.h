// The bindings of the list and input controls to their peers on the page: each binding is
// one link with the component id the dataset registers it under and the cookie its
// notifications carry. A control binds on every write of the binding's id property, reads
// the bound peer back to learn whether one was found, and unbinds when it is destroyed.
#pragma once

#include "common/dataset_link.h"

// Component id (what AddDataSink receives) and cookie of one dataset binding.
struct PeerBindingIds {
  ULONG com_id;
  LONG cookie;
};

// The bindings of the family, as the controls and their datasets agree on them.
inline constexpr PeerBindingIds kComboItemBinding{4, 1};   // combo box, ComboDataID
inline constexpr PeerBindingIds kTreeNodeBinding{7, 1};    // tree, DataID
inline constexpr LONG kTreePictureCookie = 2;              // tree, ImgDataID
inline constexpr PeerBindingIds kMenuEntryBinding{7, 1};   // menu, DataID
inline constexpr LONG kMenuPictureCookie = 2;              // menu, ImgDataID
inline constexpr PeerBindingIds kRadioItemBinding{4, 1};   // radio group, RadioDataID
inline constexpr PeerBindingIds kRadioValueBinding{4, 2};  // radio group, DataID

// One dataset binding: the link is made (with the owner's one reference) at construction
// and unbound at destruction.
class CDataSetBinding {
 public:
  explicit CDataSetBinding(PeerBindingIds ids);
  ~CDataSetBinding();
  CDataSetBinding(const CDataSetBinding&) = delete;
  CDataSetBinding& operator=(const CDataSetBinding&) = delete;

  // Unbinds the previous peer and binds the dataset of element id (a null or empty id binds
  // nothing). The link's result: a failure only when the found dataset refused the sink.
  HRESULT Bind(IDataSetLinkHandler* owner, LPCWSTR id);
  // The bound dataset; null when the last Bind found none.
  IDataSetU* Target() const { return link_ ? link_->Target() : nullptr; }
  CDataSetLink* Link() const { return link_; }
  const PeerBindingIds& Ids() const { return ids_; }
  // Removes the link from its peer and drops it; later Binds do nothing.
  void Unbind();

 private:
  PeerBindingIds ids_;
  CDataSetLink* link_ = nullptr;  // the owner's reference, dropped by Unbind
};

// One image-set binding, with its cookie (image-set links pass no component id).
class CImageSetBinding {
 public:
  explicit CImageSetBinding(LONG cookie);
  ~CImageSetBinding();
  CImageSetBinding(const CImageSetBinding&) = delete;
  CImageSetBinding& operator=(const CImageSetBinding&) = delete;

  HRESULT Bind(IImageSetLinkHandler* owner, LPCWSTR id);
  IImageSetU* Target() const { return link_ ? link_->Target() : nullptr; }
  CImageSetLink* Link() const { return link_; }
  LONG Cookie() const { return cookie_; }
  void Unbind();

 private:
  LONG cookie_;
  CImageSetLink* link_ = nullptr;
};
