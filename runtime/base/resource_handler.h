// The resource handler: named text resources in one table per thread, a node of a path
// tree that the handler owns or that its creator lends it. Values are stored XML-escaped.
// Resource files hold pairs written "name" = "value".
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com/dispatch.h"
#include "runtime/base/path_tree.h"

struct IResourceHandler : IDispatch {
  virtual HRESULT Attach(VARIANT varData) = 0;
  virtual HRESULT Load(BSTR bstrURL, VARIANT_BOOL bIsOverWriteMode) = 0;
  virtual HRESULT CreateResource(LONG nHashSize) = 0;
  virtual HRESULT ReleaseResource() = 0;
  virtual HRESULT Insert(BSTR bstrKey, BSTR bstrValue, VARIANT_BOOL bIsDupUpdate) = 0;
  virtual HRESULT Delete(BSTR bstrKey) = 0;
  virtual HRESULT CollectResource() = 0;
  virtual HRESULT get_Resource(BSTR bstrKey, BSTR* value) = 0;
  virtual HRESULT get_Count(LONG* count) = 0;
  virtual HRESULT get_ItemName(LONG nIndex, BSTR* name) = 0;
  virtual HRESULT get_ItemValue(LONG nIndex, BSTR* value) = 0;
  virtual HRESULT ClearResource() = 0;
};
PLAT_INTERFACE_IID(IResourceHandler, IDispatch, "E1346C5F-FC7C-40A2-AC32-CEBE195549C3");

constexpr CLSID CLSID_ResourceHandler =
    plat::GuidFromLiteral("AAC86AFE-3DB9-4D8B-9BD0-B4C803950632");
inline constexpr char16_t kResourceHandlerProgId[] = u"Korvane.ResourceHandler.1";

// Entry type of a resource: the escaped value as a task-allocator text held by reference.
constexpr uint32_t kResourceEntryType = 12;
constexpr LONG kResourceDefaultHashSize = 100;

// A free callback that releases resource values (type 12). A tree lent to handlers should
// call it from its own callback, or its resources are not freed with the tree.
int ResourceTableFreeValue(const WCHAR* name, void** data, uint32_t length, uint32_t type);

// A resource file's pairs in file order, names and values as written (not yet escaped).
std::vector<std::pair<std::u16string, std::u16string>> ParseResourceFile(std::u16string_view text);
// The stored form of a value: " & < > escaped, a backslash dropped and the next character
// kept as it stands.
std::u16string EscapeResourceValue(std::u16string_view value);

class CResourceHandler
    : public plat::ComObject<plat::DispatchImpl<CResourceHandler, IResourceHandler>> {
 public:
  CResourceHandler() = default;

  HRESULT Attach(VARIANT varData) override;
  HRESULT Load(BSTR bstrURL, VARIANT_BOOL bIsOverWriteMode) override;
  HRESULT CreateResource(LONG nHashSize) override;
  HRESULT ReleaseResource() override;
  HRESULT Insert(BSTR bstrKey, BSTR bstrValue, VARIANT_BOOL bIsDupUpdate) override;
  HRESULT Delete(BSTR bstrKey) override;
  HRESULT CollectResource() override;
  HRESULT get_Resource(BSTR bstrKey, BSTR* value) override;
  HRESULT get_Count(LONG* count) override;
  HRESULT get_ItemName(LONG nIndex, BSTR* name) override;
  HRESULT get_ItemValue(LONG nIndex, BSTR* value) override;
  HRESULT ClearResource() override;

  static std::span<const plat::DispMember<CResourceHandler>> DispMembers();

 protected:
  ~CResourceHandler() override;

 private:
  void SetTablePath();
  PathTreeNode* Table() const;
  // Frees a value that the handler stored and clears the entry's pointer, so that whatever
  // callback the tree has sees nothing left to free.
  static void FreeEntryValue(PathTreeEntry* entry);
  void FreeTableValues(PathTreeNode* table);

  std::u16string table_path_;
  CPathTree* tree_ = nullptr;
  bool own_tree_ = false;
  bool lent_ = false;
  LONG hash_size_ = kResourceDefaultHashSize;
  bool collected_ = false;
  // Copies, so that a later change of the table cannot leave them dangling.
  std::vector<std::pair<std::u16string, std::u16string>> items_;
};

// Creates a resource handler.
HRESULT CreateResourceHandler(IResourceHandler** out);
// Registers the class under its CLSID and ProgIDs.
HRESULT RegisterResourceHandler();
