// The links through which a control binds a dataset or an image set of its page: the link
// finds the peer by element id through the owner's client site, registers itself as the
// peer's notify sink and hands every notification to the owner with the owner's cookie in
// front, so that an owner with several links can tell them apart.
#pragma once

#include "interfaces/dataset.h"
#include "interfaces/image_set.h"
#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"

namespace plat::web {
class ClientSite;
}

// Implemented by a control that owns dataset links: one operation per IDataSetUNotify
// method, the link's cookie first. The answer goes back to the dataset unchanged.
class IDataSetLinkHandler {
 public:
  virtual HRESULT OnLoadStarted(LONG cookie) = 0;
  virtual HRESULT OnLayoutChanged(LONG cookie, LONG columncount) = 0;
  virtual HRESULT OnLoadProcess(LONG cookie, LONG rowcount) = 0;
  virtual HRESULT OnLoadCompleted(LONG cookie, LONG rowcount) = 0;
  virtual HRESULT CanRowPosChange(LONG cookie, LONG row, BOOL* change) = 0;
  virtual HRESULT OnRowPosChanged(LONG cookie, LONG row) = 0;
  virtual HRESULT OnRowsetChanged(LONG cookie) = 0;
  virtual HRESULT OnRowStatChanged(LONG cookie, LONG row) = 0;
  virtual HRESULT OnRowInserted(LONG cookie, LONG row) = 0;
  virtual HRESULT OnRowDeleted(LONG cookie, LONG row) = 0;
  virtual HRESULT OnColumnChanged(LONG cookie, LONG row, LONG col) = 0;
  // The owner's site in its page; null while it has none.
  virtual plat::web::ClientSite* LinkClientSite() = 0;

 protected:
  ~IDataSetLinkHandler() = default;
};

// An owner of an image-set link: only OnLoadStarted and OnLoadCompleted of the handler are
// called, and OnImageSetLoadError when the image set fails to load.
class IImageSetLinkHandler : public IDataSetLinkHandler {
 public:
  virtual HRESULT OnImageSetLoadError(LONG cookie) = 0;

 protected:
  ~IImageSetLinkHandler() = default;
};

// The peer lookups by element id (see FindPeer in the source): none for an empty id or an
// owner without site.
plat::CComPtr<IDataSetU> FindDataSet(plat::web::ClientSite* site, LPCWSTR id);
plat::CComPtr<IImageSetU> FindImageSet(plat::web::ClientSite* site, LPCWSTR id);

// Answers IUnknown and IDataSetUNotify only (not plain IDispatch); Invoke through the notify
// interface works. The link holds no reference to its owner; the owner holds one reference
// to the link from creation until Unbind.
class CDataSetLink : public plat::ComObject<plat::DispatchImpl<CDataSetLink, IDataSetUNotify>> {
 public:
  CDataSetLink() = default;
  static std::span<const plat::DispMember<CDataSetLink>> DispMembers();

  HRESULT QueryInterface(REFIID riid, void** object) override;

  HRESULT OnLoadStarted() override;
  HRESULT OnLayoutChanged(LONG columncount) override;
  HRESULT OnLoadProcess(LONG rowcount) override;
  HRESULT OnLoadCompleted(LONG rowcount) override;
  HRESULT CanRowPosChange(LONG row, BOOL* change) override;
  HRESULT OnRowPosChanged(LONG row) override;
  HRESULT OnRowsetChanged() override;
  HRESULT OnRowStatChanged(LONG row) override;
  HRESULT OnRowInserted(LONG row) override;
  HRESULT OnRowDeleted(LONG row) override;
  HRESULT OnColumnChanged(LONG row, LONG col) override;

  HRESULT BindByID(IDataSetLinkHandler* owner, LPCWSTR id, ULONG com_id, LONG cookie);
  HRESULT BindToObject(IDataSetLinkHandler* owner, IUnknown* object, ULONG com_id, LONG cookie);
  // Removes the sink, forgets the owner and drops the owner's reference: the owner must not
  // use its pointer afterwards.
  HRESULT Unbind();

  IDataSetU* Target() const { return target_.get(); }
  LPCWSTR Id() const { return id_; }

 protected:
  ~CDataSetLink() override;

 private:
  void DropTarget();

  plat::CComBSTR id_;
  IDataSetLinkHandler* owner_ = nullptr;
  LONG cookie_ = 0;
  plat::CComPtr<IDataSetU> target_;
};

// Answers IUnknown and IImageSetUNotify only.
class CImageSetLink : public plat::ComObject<plat::DispatchImpl<CImageSetLink, IImageSetUNotify>> {
 public:
  CImageSetLink() = default;
  static std::span<const plat::DispMember<CImageSetLink>> DispMembers();

  HRESULT QueryInterface(REFIID riid, void** object) override;

  HRESULT OnLoadStarted() override;
  HRESULT OnLoadCompleted(LONG rowcount) override;
  HRESULT OnLoadError() override;

  HRESULT BindByID(IImageSetLinkHandler* owner, LPCWSTR id, LONG cookie);
  HRESULT Unbind();

  IImageSetU* Target() const { return target_.get(); }

 protected:
  ~CImageSetLink() override;

 private:
  void DropTarget();

  plat::CComBSTR id_;
  IImageSetLinkHandler* owner_ = nullptr;
  LONG cookie_ = 0;
  plat::CComPtr<IImageSetU> target_;
};
