// Adapters from conversion's lookup interfaces to the resource handler and project manager
// objects, and the start-up call that wires them in.
#include "runtime/convert/host_objects.h"

#include "runtime/base/project_manager.h"
#include "runtime/base/resource_handler.h"
#include "runtime/convert/active_style.h"
#include "runtime/http/document_text_fetch.h"

namespace {

class CResourceVarSource : public IVarResourceSource {
 public:
  explicit CResourceVarSource(plat::CComPtr<IResourceHandler> handler)
      : handler_(std::move(handler)) {}
  HRESULT Attach(VARIANT data) override { return handler_->Attach(data); }
  HRESULT get_Resource(BSTR key, BSTR* value) override {
    return handler_->get_Resource(key, value);
  }

 private:
  plat::CComPtr<IResourceHandler> handler_;
};

class CProjectManagerSource : public IPlexoProjectManager {
 public:
  CProjectManagerSource() : manager_(plat::MakeComObject<CProjectManager>()) {}
  HRESULT Attach(VARIANT context) override { return manager_->Attach(context); }
  HRESULT SetBaseURL(BSTR url) override { return manager_->SetBaseURL(url); }
  HRESULT SetUrlSearchParameter(BSTR url) override { return manager_->SetUrlSearchParameter(url); }
  HRESULT LoadManager(BSTR url) override { return manager_->LoadManager(url); }
  HRESULT GetResourceCount(LONG* count) override { return manager_->GetResourceCount(count); }
  HRESULT SetParamLoad(LONG load) override { return manager_->SetParamLoad(load); }
  HRESULT SetDivsionParameter(BSTR parameter) override {
    return manager_->SetDivsionParameter(parameter);
  }
  HRESULT RParam(BSTR name, BSTR* value) override {
    HRESULT hr = manager_->get_RParam(name, value);
    return hr == S_OK ? S_OK : E_FAIL;
  }

 private:
  plat::CComPtr<CProjectManager> manager_;
};

}  // namespace

HRESULT MakeResourceVarSource(std::unique_ptr<IVarResourceSource>* out) {
  if (!out) return E_POINTER;
  plat::CComPtr<IResourceHandler> handler;
  HRESULT hr = CreateResourceHandler(&handler);
  if (FAILED(hr)) return hr;
  *out = std::make_unique<CResourceVarSource>(std::move(handler));
  return S_OK;
}

HRESULT MakePlexoProjectManager(std::unique_ptr<IPlexoProjectManager>* out) {
  if (!out) return E_POINTER;
  *out = std::make_unique<CProjectManagerSource>();
  return S_OK;
}

void InstallRuntimeHostObjects() {
  InstallXmlHttpDocumentFetcher();
  SetPlexoProjectManagerFactory(MakePlexoProjectManager);
  SetPlexoResourceFactory(MakeResourceVarSource);
  RegisterPlexoActiveStyle();
  RegisterProjectManager();
  RegisterResourceHandler();
}
