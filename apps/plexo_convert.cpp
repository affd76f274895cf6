// plexo-convert: converts a form document (.pxm, or a compressed .pxd) into its HTML page
// through the built-in mapping table or a given one, makes and reads .pxd files, and prints
// the source-line pairs of a document's script blocks. For application developers.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/files.h"
#include "platform/sys/prompt.h"
#include "platform/text/code_page.h"
#include "runtime/base/grow_buffer.h"
#include "runtime/convert/builtin_plexmap.h"
#include "runtime/convert/filter_converter.h"
#include "runtime/convert/host_objects.h"
#include "runtime/convert/plexo_filter.h"
#include "runtime/convert/plexo_sync.h"
#include "runtime/convert/tr_map_export.h"
#include "runtime/convert/zstream.h"

namespace {

constexpr char kUsage[] =
    "Usage:\n"
    "  plexo-convert [--map TABLE] [--encoding ansi|utf8|unicode] [-o OUT] FILE\n"
    "      Converts the form document FILE (.pxm, or a compressed .pxd) into its HTML page\n"
    "      and writes it to standard output, or to OUT with -o. The page goes through the\n"
    "      built-in mapping table unless --map names a mapping table file. The page is\n"
    "      written in UTF-8 with a byte-order mark by default; ansi writes the system ANSI\n"
    "      code page, unicode writes UTF-16 little-endian with a byte-order mark.\n"
    "  plexo-convert --compress IN OUT\n"
    "      Writes the compressed form (.pxd, raw deflate) of the document IN to OUT.\n"
    "  plexo-convert --uncompress IN OUT\n"
    "      Writes the inflated document of the .pxd file IN to OUT.\n"
    "  plexo-convert --sync FILE\n"
    "      Converts FILE through the built-in table and prints, for each script block of\n"
    "      the page, the document line of the element that made it and the page line on\n"
    "      which the block starts (both counted from 0), one pair a line.\n"
    "  plexo-convert --help\n"
    "      Shows this text.\n"
    "A failure prints the system's error text to standard error; the exit status is then 1\n"
    "(2 for a wrong command line).\n";

constexpr size_t kTableMax = 16u << 20;
constexpr int kBlock = 4096;

std::u16string Wide(std::string_view text) { return plat::text::ToUtf16(text, CP_UTF8); }
std::string Narrow(std::u16string_view text) { return plat::text::FromUtf16(text, CP_UTF8); }

int Fail(std::u16string_view text) {
  std::string bytes = Narrow(text);
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.pop_back();
  std::fprintf(stderr, "plexo-convert: %s\n", bytes.c_str());
  return 1;
}

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    char a = text[text.size() - suffix.size() + i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
    if (a != suffix[i]) return false;
  }
  return true;
}

// The page goes out piece by piece as the converter writes it.
struct PageWriter {
  int fd = STDOUT_FILENO;
  int encoding = kExportUtf8;
  bool mark_written = false;
  bool failed = false;
  int error = 0;
  CGrowBuffer* buffer = GrowBufferCreate(kBlock, 0);
  ~PageWriter() { GrowBufferFree(buffer); }

  static int Write(void* host, const WCHAR* text, const PlexoSourcePosition*) {
    auto* self = static_cast<PageWriter*>(host);
    if (!text || !self->buffer || self->failed) return 0;
    AppendExportText(self->buffer, self->encoding, &self->mark_written, text);
    uint32_t length = 0;
    BYTE* data = GrowBufferGetData(self->buffer, &length);
    std::string_view bytes(reinterpret_cast<const char*>(data), data ? length : 0);
    if (!bytes.empty() && !plat::files::WriteAll(self->fd, bytes)) {
      self->failed = true;
      self->error = errno;
    }
    GrowBufferClear(self->buffer);
    return 0;
  }
};

int Convert(const std::string& path, const std::string& table_path, int encoding,
            const std::string& out_path) {
  CPlexMapTable table;
  std::u16string error;
  int compiled = kPlexMapCompiled;
  if (table_path.empty()) {
    compiled = CompileBuiltinPlexMap(table, &error);
  } else {
    std::optional<std::string> text = plat::files::ReadWhole(table_path, kTableMax);
    if (!text) return Fail(Wide("[" + table_path + "] " + std::strerror(errno)));
    compiled = table.CreateRoots() == 0
                   ? CompilePlexMapText(table, text->data(), text->size(), &error)
                   : kPlexMapRootsFailed;
  }
  if (compiled == kPlexMapRootsFailed) return Fail(u"Initialize Fail PlexMap Manager");
  if (compiled == kPlexMapResourceMissing) return Fail(u"Load Fail PlexMapTable Data");
  if (compiled != kPlexMapCompiled) return Fail(error);

  std::shared_ptr<CPathTree> registry;
  if (BuildPrivateRegistry(&registry) != 0) return Fail(u"Initialize Fail PlexMap Manager");

  int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail(Wide("[" + path + "] File not found"));
  PageWriter writer;
  writer.encoding = encoding;
  if (!out_path.empty()) {
    writer.fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (writer.fd < 0) {
      ::close(in);
      return Fail(Wide("[" + out_path + "] Target file create fail: " + std::strerror(errno)));
    }
  }

  CFilterConverter converter;
  converter.SetQuiet(true);
  converter.Begin(table.Tree().get(), registry.get(), Wide(path), &PageWriter::Write, nullptr,
                  &writer);
  if (CPlexoDocument* document = converter.Document()) document->SetMode(kPlexoModeExport);

  const bool compressed = EndsWithNoCase(path, ".pxd");
  CZStream inflater;
  if (compressed) inflater.InitInflate(kBlock);
  std::u16string failure;
  std::vector<char> block(kBlock);
  for (;;) {
    ssize_t n = ::read(in, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failure = Wide("[" + path + "] " + std::strerror(errno));
      break;
    }
    if (n == 0) break;
    const void* data = block.data();
    int length = static_cast<int>(n);
    if (compressed) {
      data = inflater.Inflate(block.data(), &length);
      const int e = inflater.GetError();
      if (e != 0 && e != 1) {
        failure = Wide("[" + path + "] " + inflater.GetErrorText());
        break;
      }
      if (!data) continue;
    }
    if (converter.Parse(data, length, 1) != kPlexoDocOk) {
      failure = Wide("[" + path + "] ") +
                (converter.Document() ? converter.Document()->ErrorText() : u"");
      break;
    }
  }
  if (failure.empty() && compressed && inflater.GetError() != 1) {
    failure = Wide("[" + path + "] " + inflater.GetErrorText(kZErrTruncated));
  }
  if (failure.empty() && converter.Parse(nullptr, 0, 0) != kPlexoDocOk) {
    failure =
        Wide("[" + path + "] ") + (converter.Document() ? converter.Document()->ErrorText() : u"");
  }
  converter.Release();
  ::close(in);
  if (writer.fd != STDOUT_FILENO && ::close(writer.fd) != 0 && !writer.failed) {
    writer.failed = true;
    writer.error = errno;
  }
  if (!failure.empty()) return Fail(failure);
  if (writer.failed) return Fail(Wide(std::string("Write failed: ") + std::strerror(writer.error)));
  return 0;
}

int Compress(const std::string& in, const std::string& out, bool compress) {
  std::string error;
  HRESULT hr = compress ? CompressFile(Wide(in), Wide(out), &error)
                        : UncompressFile(Wide(in), Wide(out), &error);
  if (hr == kPxdSourceNotOpened) return Fail(Wide("[" + in + "] File not found"));
  if (hr == kPxdTargetNotCreated) {
    return Fail(Wide("[" + out + "] Target file create fail: " + std::strerror(errno)));
  }
  if (hr != S_OK) return Fail(Wide("[" + in + "] " + error));
  return 0;
}

int Sync(const std::string& path) {
  plat::CComPtr<CPlexoSync> sync = plat::MakeComObject<CPlexoSync>();
  UINT count = 0;
  HRESULT hr = sync->CollectionSyncData(plat::CComBSTR(Wide(path)), &count);
  for (UINT i = 0; i < count; ++i) {
    tagPlexoSyncInfo info{};
    if (sync->GetSyncLine(i, &info) != S_OK) break;
    std::printf("%u\t%u\n", info.ulXmlStartLine, info.ulTransLine);
  }
  if (hr != S_OK) {
    plat::CComBSTR text;
    sync->GetErrorString(&text);
    return Fail(text.view());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Failures are reported on standard error by this program, not as message boxes.
  plat::PromptService::SetEcho(false);
  // Project files and resources ("mgrfile", ${name}) work as they do in the runtime.
  InstallRuntimeHostObjects();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  if (args[0] == "--help" || args[0] == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args[0] == "--compress" || args[0] == "--uncompress") {
    if (args.size() != 3) return Usage();
    return Compress(args[1], args[2], args[0] == "--compress");
  }
  if (args[0] == "--sync") {
    if (args.size() != 2) return Usage();
    return Sync(args[1]);
  }
  std::string table, out, file;
  int encoding = kExportUtf8;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if ((a == "--map" || a == "--encoding" || a == "-o") && i + 1 >= args.size()) return Usage();
    if (a == "--map") {
      table = args[++i];
    } else if (a == "--encoding") {
      const std::string& e = args[++i];
      if (e == "ansi") {
        encoding = kExportAnsi;
      } else if (e == "utf8") {
        encoding = kExportUtf8;
      } else if (e == "unicode") {
        encoding = kExportUtf16;
      } else {
        return Usage();
      }
    } else if (a == "-o") {
      out = args[++i];
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else if (file.empty()) {
      file = a;
    } else {
      return Usage();
    }
  }
  if (file.empty()) return Usage();
  return Convert(file, table, encoding, out);
}
