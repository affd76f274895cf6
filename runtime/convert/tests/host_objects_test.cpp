// The host objects behind conversion: ${name} expansion reads resources that a project
// manager loaded into the same lent tree, and the project manager answers the filter
// converter's parameter lookups.
#include "runtime/convert/host_objects.h"

#include <gtest/gtest.h>

#include "runtime/base/document_fetch.h"
#include "runtime/base/resource_handler.h"

namespace {

TEST(HostObjects, ExpanderReadsResourcesOfTheSharedTree) {
  CPathTree context;
  context.SetFreeCallback(ResourceTableFreeValue);

  // The project manager's handler fills this thread's table of the lent tree.
  std::unique_ptr<IPlexoProjectManager> project;
  ASSERT_EQ(MakePlexoProjectManager(&project), S_OK);
  VARIANT lent;
  VariantInit(&lent);
  lent.vt = VT_BYREF | VT_UI1;
  lent.pbVal = reinterpret_cast<BYTE*>(&context);
  ASSERT_EQ(project->Attach(lent), S_OK);
  plat::CComPtr<IResourceHandler> writer;
  ASSERT_EQ(CreateResourceHandler(&writer), S_OK);
  ASSERT_EQ(writer->Attach(lent), S_OK);
  ASSERT_EQ(writer->CreateResource(100), S_OK);
  plat::CComBSTR key(u"title"), value(u"A & B");
  ASSERT_EQ(writer->Insert(key, value, VARIANT_FALSE), S_OK);

  CVarExpander expander;
  ASSERT_EQ(expander.Init(2048, &context, MakeResourceVarSource), S_OK);
  expander.SetEnabled(true);
  const WCHAR* out = expander.Expand(u"<h1>${title}</h1>${none}");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::u16string(out), u"<h1>A &amp; B</h1>${none}");

  plat::CComBSTR query(u"a=1"), name(u"a"), missing(u"b");
  ASSERT_EQ(project->SetDivsionParameter(query), S_OK);
  BSTR got = nullptr;
  ASSERT_EQ(project->RParam(name, &got), S_OK);
  EXPECT_EQ(plat::BstrView(got), u"1");
  SysFreeString(got);
  EXPECT_EQ(project->RParam(missing, &got), E_FAIL);
}

}  // namespace
