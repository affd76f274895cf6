// The project manager: an application's run-time parameters and resources, configured by a
// project-manager file whose URL comes from the page or from its "mgrfile" query parameter.
// The file's call statements are read by the statement reader of platform/script and run
// against the manager's own methods; resources live in a resource handler it creates.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/com/dispatch.h"
#include "runtime/base/resource_handler.h"

struct IProjectManager : IDispatch {
  virtual HRESULT LoadManager(BSTR bstrURL) = 0;
  virtual HRESULT SetBaseURL(BSTR bstrURL) = 0;
  virtual HRESULT SetUrlSearchParameter(BSTR bstrURL) = 0;
  virtual HRESULT Attach(VARIANT varData) = 0;
  virtual HRESULT put_RParam(BSTR bstrName, BSTR value) = 0;
  virtual HRESULT get_RParam(BSTR bstrName, BSTR* value) = 0;
  virtual HRESULT AddRParam(BSTR bstrName, BSTR bstrValue) = 0;
  virtual HRESULT alert(BSTR bstrMsg) = 0;
  virtual HRESULT ImportResource(BSTR bstrURL, VARIANT_BOOL bIsAppend) = 0;
  virtual HRESULT GetResourceCount(LONG* count) = 0;
  virtual HRESULT ClearResource() = 0;
  virtual HRESULT SetDivsionParameter(BSTR bstrParameter) = 0;
  virtual HRESULT CollectResource() = 0;
  virtual HRESULT get_GetItemName(LONG nIndex, BSTR* name) = 0;
  virtual HRESULT get_GetItemValue(LONG nIndex, BSTR* value) = 0;
  virtual HRESULT LoadResource(BSTR bstrURL) = 0;
  virtual HRESULT SetParamLoad(LONG bParamLoad) = 0;
};
PLAT_INTERFACE_IID(IProjectManager, IDispatch, "C45F52C4-5C3A-4FD9-885A-D86B5A1A376E");

constexpr CLSID CLSID_ProjectManager =
    plat::GuidFromLiteral("F439164C-BED7-49E3-8F89-1BF4956C536B");
inline constexpr char16_t kProjectManagerProgId[] = u"Korvane.ProjectManager.1";

class CProjectManager
    : public plat::ComObject<plat::DispatchImpl<CProjectManager, IProjectManager>> {
 public:
  CProjectManager() = default;

  HRESULT LoadManager(BSTR bstrURL) override;
  HRESULT SetBaseURL(BSTR bstrURL) override;
  HRESULT SetUrlSearchParameter(BSTR bstrURL) override;
  HRESULT Attach(VARIANT varData) override;
  HRESULT put_RParam(BSTR bstrName, BSTR value) override;
  HRESULT get_RParam(BSTR bstrName, BSTR* value) override;
  HRESULT AddRParam(BSTR bstrName, BSTR bstrValue) override;
  HRESULT alert(BSTR bstrMsg) override;
  HRESULT ImportResource(BSTR bstrURL, VARIANT_BOOL bIsAppend) override;
  HRESULT GetResourceCount(LONG* count) override;
  HRESULT ClearResource() override;
  HRESULT SetDivsionParameter(BSTR bstrParameter) override;
  HRESULT CollectResource() override;
  HRESULT get_GetItemName(LONG nIndex, BSTR* name) override;
  HRESULT get_GetItemValue(LONG nIndex, BSTR* value) override;
  HRESULT LoadResource(BSTR bstrURL) override;
  HRESULT SetParamLoad(LONG bParamLoad) override;

  static std::span<const plat::DispMember<CProjectManager>> DispMembers();

  // Runs a project-manager file's text: 0, 1 when a statement is refused (nothing runs
  // then), or the failure of creating the resource handler. A call that fails stops the
  // file; like any error of a running file it is recorded and otherwise ignored.
  HRESULT RunScript(std::u16string_view text);
  // The last refusal or run-time error of a file ("line N: ..."), empty when none.
  const std::u16string& LastScriptError() const { return script_error_; }
  const std::u16string& BaseUrl() const { return base_url_; }
  const std::vector<std::pair<std::u16string, std::u16string>>& Parameters() const {
    return params_;
  }

 private:
  HRESULT EnsureResourceHandler();
  // The URL against the base (the base becomes the result), or unchanged without a base.
  HRESULT ResolveAndMoveBase(std::u16string_view url, std::u16string* resolved);

  plat::CComPtr<IResourceHandler> resources_;
  std::vector<std::pair<std::u16string, std::u16string>> params_;
  std::u16string base_url_;
  LONG params_loaded_ = 0;
  std::u16string script_error_;
};

HRESULT RegisterProjectManager();
