// The language service held for font-linked text output.
#include "common/mlang_font_link.h"

#include "platform/com/class_registry.h"

CMLangFontLink::CMLangFontLink() {
  if (FAILED(CoCreateInstance(CLSID_CMultiLanguage, nullptr, CLSCTX_INPROC_SERVER,
                              plat::iid_of<IMultiLanguage>(),
                              reinterpret_cast<void**>(&m_multi_language)))) {
    return;
  }
  if (FAILED(m_multi_language->QueryInterface(plat::iid_of<IMLangFontLink>(),
                                              reinterpret_cast<void**>(&m_font_link)))) {
    return;
  }
  m_multi_language->QueryInterface(plat::iid_of<IMLangCodePages>(),
                                   reinterpret_cast<void**>(&m_code_pages));
}
