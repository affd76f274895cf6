// Compiling the built-in mapping table, building a private name registry and feeding a form
// file to a converter.
#include "runtime/convert/builtin_plexmap.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/com/bstr.h"
#include "platform/sys/output_file.h"
#include "platform/sys/thread.h"
#include "platform/text/code_page.h"
#include "runtime/base/resource_handler.h"
#include "runtime/base/sys_helper.h"
#include "runtime/convert/filter_converter.h"
#include "runtime/convert/map_compiler.h"

extern const plat::ResourceModule kResourceModule_runtime_convert;

namespace {

constexpr uint32_t kNimbrelThreadType = 13;
constexpr uint32_t kNimbrelThreadBytes = 20;
// Form files are read in blocks of this many bytes.
constexpr size_t kFormFileBlock = 4095;

}  // namespace

int CompilePlexMapText(CPlexMapTable& table, const char* bytes, size_t length,
                       std::u16string* error, bool whole) {
  if (!table.Tree()) return kPlexMapRootsFailed;
  CPlexMapCompiler compiler;
  if (compiler.Attach(table.Tree().get()) != kMapAttachOk) return kPlexMapRootsFailed;
  const int compiled = compiler.CompileText(bytes, length);
  std::string open;
  int open_line = 0;
  if (compiled == 0 && whole && compiler.Unclosed(&open, &open_line)) {
    if (error) {
      const std::string text = "PlexMap Table Error : [" + std::to_string(compiler.Line()) + ":" +
                               std::to_string(compiler.Column()) + "] The table ends inside " +
                               open + " opened on line " + std::to_string(open_line) + "\r\n";
      *error = plat::text::ToUtf16(text, CP_UTF8);
    }
    return kPlexMapCompileError;
  }
  if (compiled == 0) {
    // Without the index the converter keeps every frame until its top-level element closes.
    IndexPlexMapPaths(*table.Tree());
    return kPlexMapCompiled;
  }
  if (error) {
    std::string text = "PlexMap Table Error : [" + std::to_string(compiler.Line()) + ":" +
                       std::to_string(compiler.Column()) + "] ";
    *error = plat::text::ToUtf16(text, CP_UTF8) +
             plat::text::ToUtf16(compiler.ErrorText(), CP_UTF8) + u"\r\n";
  }
  return kPlexMapCompileError;
}

int CompileBuiltinPlexMap(CPlexMapTable& table, std::u16string* error) {
  const int roots = table.CreateRoots();
  if (roots != 0 && roots != kPathNodeExists) return kPlexMapRootsFailed;
  DWORD size = 0;
  std::unique_ptr<char[]> text = CSysHelper::LoadKorvaneResource(
      &kResourceModule_runtime_convert, CSysHelper::kBuiltInPlexMap, &size);
  if (!text) return kPlexMapResourceMissing;
  return CompilePlexMapText(table, text.get(), size, error);
}

int BuildPrivateRegistry(std::shared_ptr<CPathTree>* out) {
  auto tree = std::make_shared<CPathTree>();
  // Resource handlers keep their values in this tree; it frees them with itself.
  tree->SetFreeCallback(&ResourceTableFreeValue);
  PathTreeNode* root = nullptr;
  int r = CreateRegistryLayout(*tree, &root);
  if (r != kPathOk) return r;
  if (CSysHelper::GetIeMajorVersion() >= 7) {
    PathTreeNode* node = nullptr;
    r = tree->CreateNode(root, u"__NIMBREL_THREAD__", 10, &node);
    if (r != kPathOk) return r;
    const BYTE zeros[kNimbrelThreadBytes] = {};
    r = tree->SetNodeData(node, zeros, kNimbrelThreadBytes, kNimbrelThreadType);
    if (r != kPathOk) return r;
  }
  *out = std::move(tree);
  return 0;
}

std::string NativePath(std::u16string_view path) {
  std::string out = plat::text::FromUtf16(path, CP_UTF8);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

int ParseFormFile(CFilterConverter& converter, std::u16string_view path,
                  std::u16string* error_text) {
  int in = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return kFormFileNotOpened;
  plat::NoteInputFile(in);
  auto fail = [&] {
    if (CPlexoDocument* document = converter.Document()) *error_text += document->ErrorText();
    return kFormFileParseFailed;
  };
  int result = kFormFileParsed;
  std::array<char, kFormFileBlock> block;
  for (;;) {
    ssize_t n = ::read(in, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (converter.Parse(block.data(), static_cast<int>(n), 1) != kPlexoDocOk) {
      result = fail();
      break;
    }
  }
  if (converter.Parse(nullptr, 0, 0) != kPlexoDocOk && result == kFormFileParsed) result = fail();
  ::close(in);
  return result;
}
