// The project manager: parameters in insertion order, resources forwarded to a resource
// handler, and manager files run as checked call statements against its own dispatch table.
#include "runtime/base/project_manager.h"

#include <array>

#include "platform/com/dispatch_adapter.h"
#include "platform/com/class_registry.h"
#include "platform/script/statement_reader.h"
#include "platform/sys/prompt.h"
#include "platform/web/url.h"
#include "runtime/base/document_fetch.h"

namespace {

constexpr std::u16string_view kScriptItemName = u"ProjectManager";
constexpr std::u16string_view kManagerFileParameter = u"mgrfile";

// What a project-manager file may call: the manager's own methods that take plain values.
constexpr plat::script::CallSignature kFileCalls[] = {
    {u"AddRParam", 2, 2},       {u"alert", 1, 1},         {u"ImportResource", 1, 2},
    {u"SetBaseURL", 1, 1},      {u"ClearResource", 0, 0}, {u"SetDivsionParameter", 1, 1},
    {u"CollectResource", 0, 0}, {u"SetParamLoad", 1, 1},  {u"LoadResource", 1, 1},
};

std::u16string_view View(BSTR text) { return plat::BstrView(text); }

}  // namespace

HRESULT CProjectManager::EnsureResourceHandler() {
  if (resources_) return S_OK;
  return CreateResourceHandler(&resources_);
}

HRESULT CProjectManager::ResolveAndMoveBase(std::u16string_view url, std::u16string* resolved) {
  if (url.empty()) return E_FAIL;
  if (base_url_.empty()) {
    *resolved = std::u16string(url);
    return S_OK;
  }
  *resolved = plat::web::CombineUrl(base_url_, url);
  if (resolved->empty()) return E_FAIL;
  base_url_ = *resolved;
  return S_OK;
}

HRESULT CProjectManager::RunScript(std::u16string_view text) {
  script_error_.clear();
  HRESULT hr = EnsureResourceHandler();
  if (FAILED(hr)) return hr;
  std::vector<plat::script::Statement> statements;
  plat::script::ScriptError error;
  if (!plat::script::ReadStatements(text, &statements, &error) ||
      !plat::script::CheckStatements(statements, kFileCalls, kScriptItemName, &error)) {
    script_error_ = error.Text();
    return S_FALSE;
  }
  for (const auto& s : statements) {
    // Plain views of the arguments, which the statement keeps owning.
    std::vector<VARIANT> args(s.args.begin(), s.args.end());
    hr = plat::DispatchCallByName(static_cast<IProjectManager*>(this), s.name, DISPATCH_METHOD,
                                  args, nullptr);
    if (FAILED(hr)) {
      script_error_ = plat::script::ScriptError{s.line, u"\"" + s.name + u"\" failed"}.Text();
      break;
    }
  }
  return S_OK;
}

HRESULT CProjectManager::LoadManager(BSTR bstrURL) {
  if (params_loaded_ == 1) return S_OK;
  std::u16string url;
  HRESULT hr = ResolveAndMoveBase(View(bstrURL), &url);
  if (FAILED(hr)) return hr;
  std::u16string text;
  if (FAILED(FetchDocumentText(url, &text))) return S_FALSE;
  return RunScript(text);
}

HRESULT CProjectManager::SetBaseURL(BSTR bstrURL) {
  base_url_ = std::u16string(View(bstrURL));
  return S_OK;
}

HRESULT CProjectManager::SetUrlSearchParameter(BSTR bstrURL) {
  params_loaded_ = 0;
  std::u16string_view url = View(bstrURL);
  size_t question = url.find(u'?');
  if (url.empty() || question == std::u16string_view::npos) return S_FALSE;
  plat::CComBSTR query(url.substr(question + 1));
  SetDivsionParameter(query);
  const std::u16string* file = nullptr;
  for (const auto& [name, value] : params_) {
    if (name == kManagerFileParameter) {
      file = &value;
      break;
    }
  }
  if (!file) return S_OK;
  // The page's own query names the file; a file from another origin would configure this
  // application's resources from a link anybody can write.
  std::u16string target =
      plat::web::CombineUrl(base_url_.empty() ? std::u16string(url) : base_url_, *file);
  auto target_origin = plat::web::GetUrlOrigin(target);
  auto page_origin = plat::web::GetUrlOrigin(url);
  if (!target_origin || !page_origin || *target_origin != *page_origin) {
    script_error_ = u"mgrfile refused: " + target;
    return S_FALSE;
  }
  plat::CComBSTR file_url(*file);  // the file may replace the parameters while it runs
  LoadManager(file_url);
  params_loaded_ = 1;
  return S_OK;
}

HRESULT CProjectManager::Attach(VARIANT varData) {
  if (varData.vt != (VT_BYREF | VT_UI1) || !varData.pbVal) return S_FALSE;
  resources_.Release();
  HRESULT hr = CreateResourceHandler(&resources_);
  if (FAILED(hr)) return hr;
  return resources_->Attach(varData);
}

HRESULT CProjectManager::put_RParam(BSTR bstrName, BSTR value) {
  for (auto& [name, v] : params_) {
    if (name == View(bstrName)) {
      v = std::u16string(View(value));
      return S_OK;
    }
  }
  return S_FALSE;
}

HRESULT CProjectManager::get_RParam(BSTR bstrName, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  for (const auto& [name, v] : params_) {
    if (name == View(bstrName)) {
      *value = plat::AllocBstr(v);
      return S_OK;
    }
  }
  return S_FALSE;
}

HRESULT CProjectManager::AddRParam(BSTR bstrName, BSTR bstrValue) {
  if (put_RParam(bstrName, bstrValue) == S_OK) return S_OK;
  params_.emplace_back(std::u16string(View(bstrName)), std::u16string(View(bstrValue)));
  return S_OK;
}

HRESULT CProjectManager::alert(BSTR bstrMsg) {
  std::u16string text(View(bstrMsg));
  MessageBoxW(nullptr, text.c_str(), u"Project Manager Script", MB_OK);
  return S_OK;
}

HRESULT CProjectManager::ImportResource(BSTR bstrURL, VARIANT_BOOL bIsAppend) {
  if (!resources_) return E_NOINTERFACE;
  std::u16string url(View(bstrURL));
  if (!base_url_.empty()) url = plat::web::CombineUrl(base_url_, url);
  plat::CComBSTR resolved(url);
  return resources_->Load(resolved, bIsAppend);
}

HRESULT CProjectManager::GetResourceCount(LONG* count) {
  if (!count) return E_POINTER;
  *count = 0;
  if (resources_ && FAILED(resources_->get_Count(count))) *count = 0;
  return S_OK;
}

HRESULT CProjectManager::ClearResource() { return resources_ ? resources_->ClearResource() : S_OK; }

HRESULT CProjectManager::SetDivsionParameter(BSTR bstrParameter) {
  params_.clear();
  std::u16string_view text = View(bstrParameter);
  size_t start = 0;
  while (start <= text.size()) {
    size_t amp = text.find(u'&', start);
    std::u16string_view piece = text.substr(
        start, amp == std::u16string_view::npos ? std::u16string_view::npos : amp - start);
    size_t first = piece.find(u'=');
    size_t last = piece.rfind(u'=');
    if (first != std::u16string_view::npos && first > 0 && last + 1 < piece.size()) {
      plat::CComBSTR name(piece.substr(0, first));
      plat::CComBSTR value(piece.substr(last + 1));
      AddRParam(name, value);
    }
    if (amp == std::u16string_view::npos) break;
    start = amp + 1;
  }
  return S_OK;
}

HRESULT CProjectManager::CollectResource() {
  return resources_ ? resources_->CollectResource() : S_FALSE;
}

HRESULT CProjectManager::get_GetItemName(LONG nIndex, BSTR* name) {
  if (!resources_) return E_FAIL;
  return resources_->get_ItemName(nIndex, name);
}

HRESULT CProjectManager::get_GetItemValue(LONG nIndex, BSTR* value) {
  if (!resources_) return E_FAIL;
  return resources_->get_ItemValue(nIndex, value);
}

HRESULT CProjectManager::LoadResource(BSTR bstrURL) {
  std::u16string url;
  HRESULT hr = ResolveAndMoveBase(View(bstrURL), &url);
  if (FAILED(hr)) return hr;
  hr = EnsureResourceHandler();
  if (FAILED(hr)) return hr;
  // The URL is passed as a value, never spliced into statement text.
  plat::CComBSTR resolved(url);
  ImportResource(resolved, VARIANT_TRUE);
  return S_OK;
}

HRESULT CProjectManager::SetParamLoad(LONG bParamLoad) {
  params_loaded_ = bParamLoad;
  return S_OK;
}

// Script reaches every member except Attach, whose argument is a pointer into the process.
// ImportResource is the one member that reads a truth value as script passes it.
std::span<const plat::DispMember<CProjectManager>> CProjectManager::DispMembers() {
  using Self = CProjectManager;
  using plat::disp::Get;
  using plat::disp::Method;
  using plat::disp::OptionalArgs;
  using plat::disp::Prop;
  static const std::array<plat::DispMember<Self>, 15> kMembers = {{
      {u"LoadManager", 1, DISPATCH_METHOD, Method<&Self::LoadManager, OptionalArgs>},
      {u"SetBaseURL", 2, DISPATCH_METHOD, Method<&Self::SetBaseURL, OptionalArgs>},
      {u"SetUrlSearchParameter", 3, DISPATCH_METHOD,
       Method<&Self::SetUrlSearchParameter, OptionalArgs>},
      {u"RParam", 5, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT,
       Prop<&Self::get_RParam, &Self::put_RParam, false, OptionalArgs>},
      {u"AddRParam", 6, DISPATCH_METHOD, Method<&Self::AddRParam, OptionalArgs>},
      {u"alert", 7, DISPATCH_METHOD, Method<&Self::alert, OptionalArgs>},
      {u"ImportResource", 8, DISPATCH_METHOD, Method<&Self::ImportResource, OptionalArgs>},
      {u"GetResourceCount", 9, DISPATCH_METHOD, Get<&Self::GetResourceCount>},
      {u"ClearResource", 10, DISPATCH_METHOD, Method<&Self::ClearResource>},
      {u"SetDivsionParameter", 11, DISPATCH_METHOD,
       Method<&Self::SetDivsionParameter, OptionalArgs>},
      {u"CollectResource", 12, DISPATCH_METHOD, Method<&Self::CollectResource>},
      {u"GetItemName", 13, DISPATCH_PROPERTYGET, Get<&Self::get_GetItemName>},
      {u"GetItemValue", 14, DISPATCH_PROPERTYGET, Get<&Self::get_GetItemValue>},
      {u"LoadResource", 15, DISPATCH_METHOD, Method<&Self::LoadResource, OptionalArgs>},
      {u"SetParamLoad", 16, DISPATCH_METHOD, Method<&Self::SetParamLoad>},
  }};
  return kMembers;
}

HRESULT RegisterProjectManager() {
  return plat::RegisterComClassOf<CProjectManager>(CLSID_ProjectManager, kProjectManagerProgId,
                                                   u"Korvane.ProjectManager",
                                                   u"ProjectManager Class");
}
