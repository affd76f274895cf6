// plexo-convert: converts a form document (.pxm, or a compressed .pxd) into its HTML page
// through the built-in mapping table or a given one, makes and reads .pxd files, and prints
// the source-line pairs of a document's script blocks. For application developers.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/cli_options.h"
#include "platform/sys/output_file.h"
#include "platform/sys/files.h"
#include "platform/sys/prompt.h"
#include "platform/text/code_page.h"
#include "runtime/base/grow_buffer.h"
#include "runtime/convert/builtin_plexmap.h"
#include "runtime/convert/filter_converter.h"
#include "runtime/convert/host_objects.h"
#include "runtime/convert/markup_scan.h"
#include "runtime/convert/plexo_converter.h"
#include "runtime/convert/plexo_filter.h"
#include "runtime/convert/plexo_sync.h"
#include "runtime/convert/tr_map_export.h"
#include "runtime/convert/zstream.h"
#include "support/owners.h"

namespace {

constexpr char kHelp[] =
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
    "  plexo-convert --help | --version\n"
    "An output file is written to a temporary file beside it and replaces it only when\n"
    "everything succeeded (Ctrl-C removes the temporary file); an output that is an input\n"
    "(the document, the table, a nested document) is refused. A document larger than the\n"
    "setting form_max_bytes (PLEXO_FORM_MAX_BYTES) is refused. A failure prints its\n"
    "cause to standard error; the exit status is then 1 (2 for a wrong command line).\n";

const cli::Program kProgram{
    "plexo-convert",
    "plexo-convert [--map TABLE] [--encoding ansi|utf8|unicode] [-o OUT] FILE | "
    "--compress IN OUT | --uncompress IN OUT | --sync FILE | --help | --version",
    kHelp};

constexpr size_t kTableMax = 16u << 20;
// The document is read, and a compressed one inflated, in blocks of this size.
constexpr int kBlock = 64 * 1024;

std::u16string Wide(std::string_view text) { return plat::text::ToUtf16(text, CP_UTF8); }
std::string Narrow(std::u16string_view text) { return plat::text::FromUtf16(text, CP_UTF8); }

int Fail(std::u16string_view text) {
  std::string bytes = Narrow(text);
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.pop_back();
  std::fprintf(stderr, "plexo-convert: %s\n", bytes.c_str());
  return 1;
}

// The first bytes of a file; nullopt when it cannot be read.
std::optional<std::string> ReadHead(const std::string& path, size_t size) {
  support::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return std::nullopt;
  std::string bytes(size, '\0');
  ssize_t n = ::read(fd.Get(), bytes.data(), size);
  if (n < 0) return std::nullopt;
  bytes.resize(static_cast<size_t>(n));
  return bytes;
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
  plat::OutputFile* output = nullptr;  // the file written, or null for standard output
  int encoding = kExportUtf8;
  bool mark_written = false;
  bool failed = false;
  bool wrote = false;  // some of the page went out
  int error = 0;
  // One piece's bytes at a time; no grow step, so that clearing it between pieces touches
  // only its terminator.
  CGrowBuffer* buffer = GrowBufferCreate(0, 0);
  ~PageWriter() { GrowBufferFree(buffer); }

  static int Write(void* host, const WCHAR* text, const PlexoSourcePosition*) {
    auto* self = static_cast<PageWriter*>(host);
    if (!text || !self->buffer || self->failed) return 0;
    GrowBufferClear(self->buffer);
    AppendExportText(self->buffer, self->encoding, &self->mark_written,
                     std::u16string_view(text, TextLength(text)));
    uint32_t length = 0;
    BYTE* data = GrowBufferGetData(self->buffer, &length);
    const std::string_view out(reinterpret_cast<const char*>(data), data ? length : 0);
    if (!out.empty()) self->wrote = true;
    // Through the output file when there is one: it starts writing a large page back to the
    // disk as it grows, so that committing it does not wait for all of it at once.
    std::string why;
    if (!out.empty() &&
        !(self->output ? self->output->Write(out, &why) : plat::files::WriteAll(self->fd, out))) {
      self->failed = true;
      self->error = errno;
    }
    return 0;
  }
};

int Convert(const std::string& path, const std::string& table_path, int encoding,
            const std::string& out_path) {
  if (!out_path.empty() && (plat::SameFile(path, out_path) || plat::SameFile(table_path, out_path)))
    return Fail(Wide("[" + out_path + "] The output is an input"));
  CPlexMapTable table;
  std::u16string error;
  int compiled = kPlexMapCompiled;
  if (table_path.empty()) {
    compiled = CompileBuiltinPlexMap(table, &error);
  } else {
    std::optional<std::string> text = plat::files::ReadWhole(table_path, kTableMax);
    if (!text) return Fail(Wide("[" + table_path + "] " + std::strerror(errno)));
    compiled = table.CreateRoots() == 0
                   ? CompilePlexMapText(table, text->data(), text->size(), &error, true)
                   : kPlexMapRootsFailed;
  }
  if (compiled == kPlexMapRootsFailed) return Fail(u"Initialize Fail PlexMap Manager");
  if (compiled == kPlexMapResourceMissing) return Fail(u"Load Fail PlexMapTable Data");
  if (compiled != kPlexMapCompiled)
    return Fail(table_path.empty() ? error : Wide("[" + table_path + "] ") + error);
  // A table that compiled to nothing (empty, cut or not a table at all) cannot convert.
  auto empty_group = [&](const WCHAR* path) {
    PathTreeNode* node = table.Tree()->FindPath(path);
    return !node || table.Tree()->CountEntries(node) == 0;
  };
  if (!table_path.empty()) {
    const bool no_define = empty_group(u"/PLEXOS/DEFINE");
    const bool no_description = empty_group(u"/PLEXOS/DESCRIPTION");
    if (no_define || no_description) {
      return Fail(Wide("[" + table_path + "] Not a mapping table: it has no " +
                       (no_define && no_description ? "define and no description group"
                        : no_define                 ? "define group"
                                                    : "description group")));
    }
  }

  std::shared_ptr<CPathTree> registry;
  if (BuildPrivateRegistry(&registry) != 0) return Fail(u"Initialize Fail PlexMap Manager");

  support::UniqueFd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return Fail(Wide("[" + path + "] File not found"));
  plat::NoteInputFile(in.Get());
  if (!table_path.empty()) plat::NoteInputPath(table_path);
  PageWriter writer;
  writer.encoding = encoding;
  plat::OutputFile output;
  if (!out_path.empty()) {
    std::string why;
    if (!output.Open(out_path, &why))
      return Fail(Wide("[" + out_path + "] Target file create fail: " + why));
    writer.fd = output.Fd();
    writer.output = &output;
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
    ssize_t n = ::read(in.Get(), block.data(), block.size());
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
  // A root the table does not map is written out as it stands (only what the table maps
  // inside it is converted): most likely not a form document, which is worth a word.
  const auto* mapper = converter.Document()
                           ? dynamic_cast<const CPlexoConverter*>(converter.Document()->Converter())
                           : nullptr;
  if (failure.empty() && mapper && !mapper->RootName().empty() && !mapper->RootMapped()) {
    std::fprintf(stderr,
                 "plexo-convert: [%s] the root element <%s> is not one %s maps (a form "
                 "document's root is <plexo>): it is written out as it stands\n",
                 path.c_str(), Narrow(mapper->RootName()).c_str(),
                 table_path.empty() ? "the built-in mapping table"
                                    : ("the mapping table " + table_path).c_str());
  }
  converter.Release();
  if (!failure.empty()) {
    Fail(failure);
    // Standard output, a pipe or a device cannot be taken back: say that what it got is cut.
    if (writer.wrote && (out_path.empty() || output.InPlace())) {
      std::fprintf(stderr, "plexo-convert: the page written to %s is incomplete\n",
                   out_path.empty() ? "standard output" : out_path.c_str());
    }
    return 1;
  }
  if (writer.failed) return Fail(Wide(std::string("Write failed: ") + std::strerror(writer.error)));
  if (!out_path.empty()) {
    std::string why;
    if (!output.Commit(&why)) return Fail(Wide("[" + out_path + "] Write failed: " + why));
  }
  return 0;
}

// Whether the file starts as an XML document (after a byte-order mark and white space): an
// uncompressed form document, which no deflate stream starts like in practice.
bool StartsAsXml(const std::string& path) {
  std::optional<std::string> head = ReadHead(path, 64);
  if (!head) return false;
  std::string_view text = *head;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  while (!text.empty() && (text[0] == ' ' || text[0] == '\t' || text[0] == '\r' || text[0] == '\n'))
    text.remove_prefix(1);
  return text.substr(0, 2) == "<?" || text.substr(0, 2) == "<!" ||
         (text.size() > 1 && text[0] == '<' && std::isalpha(static_cast<unsigned char>(text[1])));
}

int Compress(const std::string& in, const std::string& out, bool compress) {
  if (plat::SameFile(in, out)) return Fail(Wide("[" + out + "] The output is an input"));
  if (::access(in.c_str(), R_OK) != 0) return Fail(Wide("[" + in + "] File not found"));
  if (!compress && StartsAsXml(in)) {
    return Fail(Wide("[" + in +
                     "] not a compressed form document: it is an XML document as it is (convert "
                     "it directly, or --compress it)"));
  }
  plat::OutputFile output;
  std::string error;
  if (!output.Open(out, &error))
    return Fail(Wide("[" + out + "] Target file create fail: " + error));
  HRESULT hr = compress ? CompressFile(Wide(in), Wide(output.WritePath()), &error)
                        : UncompressFile(Wide(in), Wide(output.WritePath()), &error);
  if (hr == kPxdSourceNotOpened) return Fail(Wide("[" + in + "] File not found"));
  if (hr == kPxdTargetNotCreated) {
    return Fail(Wide("[" + out + "] Target file create fail: " + std::strerror(errno)));
  }
  if (hr != S_OK && !compress && error.find("data error") != std::string::npos)
    return Fail(Wide("[" + in + "] not a compressed form document (" + error + ")"));
  if (hr != S_OK) return Fail(Wide("[" + in + "] " + (error.empty() ? "Failed" : error)));
  if (!output.Commit(&error)) return Fail(Wide("[" + out + "] Write failed: " + error));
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
  cli::FollowUserLocale();
  // Failures are reported on standard error by this program, not as message boxes.
  plat::PromptService::SetEcho(false);
  // No output replaces a file the run reads (the document, nested documents, the table).
  plat::RecordInputFiles();
  // Project files and resources ("mgrfile", ${name}) work as they do in the runtime.
  InstallRuntimeHostObjects();
  enum Mode { kConvert, kCompress, kUncompress, kSync };
  static const option kOptions[] = {
      {"map", required_argument, nullptr, 'm'},   {"encoding", required_argument, nullptr, 'e'},
      {"output", required_argument, nullptr, 'o'}, {"compress", no_argument, nullptr, 'c'},
      {"uncompress", no_argument, nullptr, 'u'},  {"sync", no_argument, nullptr, 's'},
      {"help", no_argument, nullptr, 'h'},        {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0}};
  Mode mode = kConvert;
  std::string table, out;
  int encoding = kExportUtf8;
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, ":o:h", kOptions, nullptr)) != -1;) {
    switch (c) {
      case 'm':
        table = optarg;
        break;
      case 'e':
        if (std::string_view(optarg) == "ansi") {
          encoding = kExportAnsi;
        } else if (std::string_view(optarg) == "utf8") {
          encoding = kExportUtf8;
        } else if (std::string_view(optarg) == "unicode") {
          encoding = kExportUtf16;
        } else {
          return cli::UsageError(kProgram, std::string("bad --encoding ") + optarg +
                                               " (ansi, utf8 or unicode)");
        }
        break;
      case 'o':
        out = optarg;
        break;
      case 'c':
      case 'u':
      case 's':
        if (mode != kConvert) return cli::UsageError(kProgram, "one of --compress, --uncompress, --sync");
        mode = c == 'c' ? kCompress : c == 'u' ? kUncompress : kSync;
        break;
      default:
        return cli::OtherOption(kProgram, c, argv);
    }
  }
  std::vector<std::string> files(argv + optind, argv + argc);
  switch (mode) {
    case kCompress:
    case kUncompress:
      if (files.size() != 2 || !table.empty() || !out.empty())
        return cli::UsageError(kProgram, "--compress and --uncompress take IN and OUT");
      return Compress(files[0], files[1], mode == kCompress);
    case kSync:
      if (files.size() != 1) return cli::UsageError(kProgram, "--sync takes one FILE");
      return Sync(files[0]);
    case kConvert:
      if (files.size() != 1)
        return cli::UsageError(kProgram, files.empty() ? "no FILE to convert" : "one FILE only");
      return Convert(files[0], table, encoding, out);
  }
  return 1;
}
