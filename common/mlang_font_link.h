// The language service held by a control for font-linked text output: the multi-language
// interface and the font-link and code-page interfaces queried from it.
#pragma once

#include "platform/com/unknown.h"
#include "platform/text/mlang.h"

class CMLangFontLink {
 public:
  // Creates the language service and queries it; an interface that cannot be had stays
  // none, and the first failure ends the queries. The last-error text starts empty.
  CMLangFontLink();
  ~CMLangFontLink() = default;
  CMLangFontLink(const CMLangFontLink&) = delete;
  CMLangFontLink& operator=(const CMLangFontLink&) = delete;

  IMultiLanguage* MultiLanguage() const { return m_multi_language.p; }
  IMLangFontLink* FontLink() const { return m_font_link.p; }
  IMLangCodePages* CodePages() const { return m_code_pages.p; }
  const std::u16string& LastError() const { return m_last_error; }

 private:
  plat::CComPtr<IMultiLanguage> m_multi_language;
  plat::CComPtr<IMLangFontLink> m_font_link;
  plat::CComPtr<IMLangCodePages> m_code_pages;
  std::u16string m_last_error;
};
