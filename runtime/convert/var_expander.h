// ${name} expansion of converted output: each ${name} is replaced by the resource of that name
// from the resource handler, and a name that the handler does not know stays as written. A name
// cut by the end of one text goes on in the next.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/types.h"
#include "platform/com/variant.h"

// What the expander needs of the resource handler: Attach with the context and the
// Resource property by name.
class IVarResourceSource {
 public:
  virtual ~IVarResourceSource() = default;
  virtual HRESULT Attach(VARIANT data) = 0;
  // S_OK with a new BSTR in *value (the caller frees it), or a failure.
  virtual HRESULT get_Resource(BSTR key, BSTR* value) = 0;
};

// Creates the resource handler (an HRESULT and the new object).
using VarResourceFactory = std::function<HRESULT(std::unique_ptr<IVarResourceSource>* out)>;

// Longest name that is looked up; a longer one is written back as it stands.
constexpr size_t kVarNameMaximum = 2048;

class CVarExpander {
 public:
  CVarExpander() = default;
  ~CVarExpander() = default;
  CVarExpander(const CVarExpander&) = delete;
  CVarExpander& operator=(const CVarExpander&) = delete;

  // Creates the output buffer and the resource handler and attaches the handler to the
  // context (VT_BYREF|VT_UI1). S_OK; 1 when initialised already; E_FAIL when the buffer
  // cannot be made; the factory's failure otherwise.
  HRESULT Init(int grow_step, void* context, const VarResourceFactory& factory);

  // The expanded text, owned by the expander until the next call; the text itself while
  // expansion is off or before Init; null when the result is empty.
  const WCHAR* Expand(const WCHAR* text);

  // Expansion is off until the converter switches it on.
  void SetEnabled(bool on) { enabled_ = on; }
  bool Enabled() const { return enabled_; }

 private:
  void WriteBack();

  std::unique_ptr<IVarResourceSource> handler_;
  std::u16string output_;
  std::u16string name_;
  bool in_name_ = false;
  bool initialised_ = false;
  bool enabled_ = false;
};
