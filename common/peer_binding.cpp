// The list and input controls' peer bindings over the family's links.
#include "common/peer_binding.h"

CDataSetBinding::CDataSetBinding(PeerBindingIds ids)
    : ids_(ids), link_(plat::MakeComObject<CDataSetLink>().Detach()) {}

CDataSetBinding::~CDataSetBinding() { Unbind(); }

HRESULT CDataSetBinding::Bind(IDataSetLinkHandler* owner, LPCWSTR id) {
  if (!link_) return S_OK;
  return link_->BindByID(owner, id, ids_.com_id, ids_.cookie);
}

void CDataSetBinding::Unbind() {
  if (!link_) return;
  CDataSetLink* link = link_;
  link_ = nullptr;
  link->Unbind();  // drops the owner's reference
}

CImageSetBinding::CImageSetBinding(LONG cookie)
    : cookie_(cookie), link_(plat::MakeComObject<CImageSetLink>().Detach()) {}

CImageSetBinding::~CImageSetBinding() { Unbind(); }

HRESULT CImageSetBinding::Bind(IImageSetLinkHandler* owner, LPCWSTR id) {
  if (!link_) return S_OK;
  return link_->BindByID(owner, id, cookie_);
}

void CImageSetBinding::Unbind() {
  if (!link_) return;
  CImageSetLink* link = link_;
  link_ = nullptr;
  link->Unbind();
}
