// The converter object that the content filter, the source-line map and the mapping-table
// export drive: it holds one document at a time, collects the converted page as bytes in the
// page's output encoding, fetches nested documents, and owns the conversion's project
// manager and ${name} expander.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/com/bstr.h"
#include "platform/com/types.h"
#include "platform/com/variant.h"
#include "runtime/base/grow_buffer.h"
#include "runtime/base/path_tree.h"
#include "runtime/convert/plexo_converter.h"
#include "runtime/convert/plexo_document.h"
#include "runtime/convert/var_expander.h"

// What a conversion asks of the project manager.
class IPlexoProjectManager {
 public:
  virtual ~IPlexoProjectManager() = default;
  virtual HRESULT Attach(VARIANT context) = 0;
  virtual HRESULT SetBaseURL(BSTR url) = 0;
  virtual HRESULT SetUrlSearchParameter(BSTR url) = 0;
  virtual HRESULT LoadManager(BSTR url) = 0;
  virtual HRESULT GetResourceCount(LONG* count) = 0;
  virtual HRESULT SetParamLoad(LONG load) = 0;
  virtual HRESULT SetDivsionParameter(BSTR parameter) = 0;
  // S_OK with the parameter's value (a new BSTR), or a failure when it has none.
  virtual HRESULT RParam(BSTR name, BSTR* value) = 0;
};

// The host installs the project manager and resource handler classes (see host_objects.h);
// without them a conversion has no project manager and no ${name} expansion.
using PlexoProjectManagerFactory =
    std::function<HRESULT(std::unique_ptr<IPlexoProjectManager>* out)>;
void SetPlexoProjectManagerFactory(PlexoProjectManagerFactory factory);
void SetPlexoResourceFactory(VarResourceFactory factory);

// Caption of the conversion failure box.
inline constexpr char16_t kFilterCaption[] = u"Plexo";
// Nested documents fetched by the filter converter are refused beyond this size.
constexpr size_t kNestedDocumentMax = 64u << 20;

class CFilterConverter : public IPlexoConverterHost {
 public:
  CFilterConverter();
  ~CFilterConverter() override;
  CFilterConverter(const CFilterConverter&) = delete;
  CFilterConverter& operator=(const CFilterConverter&) = delete;

  // Starts a new document on the table; null writer, downloader or host mean the filter
  // converter's own. 0, or the document's creation error.
  int Begin(CPathTree* table, void* context, std::u16string_view page_url, PlexoWriter writer,
            PlexoDownloader downloader, void* host);
  // The final parse; E_FAIL (after the failure box) when it fails. Releases the document.
  HRESULT End();
  int HasOutput() const;
  // Bytes of output not read yet; TruncateOutput drops what came after such a count.
  size_t PendingOutput() const;
  void TruncateOutput(size_t pending);
  // Copies up to size bytes of the output; the count copied.
  int Read(void* buffer, int size);
  // Parses a chunk; 1, or 0 (after the failure box) when the document is not well-formed.
  int Write(const void* data, int length);
  // Parses a chunk without the failure box: the document's result (0 or 1).
  int Parse(const void* data, int length, int more);

  CPlexoDocument* Document() const;
  IPlexoProjectManager* ProjectManager() const { return project_.get(); }
  CVarExpander& Expander() { return *expander_; }
  const std::u16string& PageUrl() const { return page_url_; }
  // Releases the document without its final parse.
  void Release();
  // The failure box is left out (the command-line converter reports on its own).
  void SetQuiet(bool quiet) { quiet_ = quiet; }
  // Text the last failed Write or End reported.
  const std::u16string& LastError() const { return last_error_; }

  // IPlexoConverterHost
  void LoadProjectFile(std::u16string_view url) override;
  int ProjectResourceCount() override;
  void EnableExpansion() override;

  // The filter converter's own writer and downloader.
  static int OwnWriter(void* host, const WCHAR* text, const PlexoSourcePosition* position);
  static int OwnDownloader(void* host, const WCHAR* url, CGrowBuffer* buffer);

 private:
  struct Holder;
  void Fail();

  std::unique_ptr<Holder> holder_;
  std::unique_ptr<IPlexoProjectManager> project_;
  // Made anew by each Begin: it is attached to that conversion's context.
  std::unique_ptr<CVarExpander> expander_ = std::make_unique<CVarExpander>();
  bool first_write_ = true;
  bool unicode_ = false;
  bool quiet_ = false;
  std::u16string page_url_;
  std::u16string last_error_;
};
