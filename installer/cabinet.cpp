// Cabinet extraction through libmspack and the .inf reader.
#include "installer/cabinet.h"

#include <fcntl.h>
#include <mspack.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>


namespace installer {
namespace {

// The reader's file access: plain stdio, writes never through a link, and its warnings kept
// quiet (the cause of a failure reaches the caller through the error code).
struct QuietFile {
  std::FILE* file;
};

mspack_file* QuietOpen(mspack_system*, const char* filename, int mode) {
  std::FILE* file = nullptr;
  if (mode == MSPACK_SYS_OPEN_READ) {
    file = std::fopen(filename, "rb");
  } else if (mode == MSPACK_SYS_OPEN_WRITE) {
    const int fd = ::open(filename, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 && !(file = ::fdopen(fd, "wb"))) ::close(fd);
  }
  if (!file) return nullptr;
  return reinterpret_cast<mspack_file*>(new QuietFile{file});
}

std::FILE* Stdio(mspack_file* file) { return reinterpret_cast<QuietFile*>(file)->file; }

void QuietClose(mspack_file* file) {
  std::fclose(Stdio(file));
  delete reinterpret_cast<QuietFile*>(file);
}

int QuietRead(mspack_file* file, void* buffer, int bytes) {
  if (bytes < 0) return -1;
  const size_t n = std::fread(buffer, 1, static_cast<size_t>(bytes), Stdio(file));
  return std::ferror(Stdio(file)) ? -1 : static_cast<int>(n);
}

int QuietWrite(mspack_file* file, void* buffer, int bytes) {
  if (bytes < 0) return -1;
  const size_t n = std::fwrite(buffer, 1, static_cast<size_t>(bytes), Stdio(file));
  return n == static_cast<size_t>(bytes) ? bytes : -1;
}

int QuietSeek(mspack_file* file, off_t offset, int mode) {
  const int whence = mode == MSPACK_SYS_SEEK_START ? SEEK_SET
                     : mode == MSPACK_SYS_SEEK_CUR ? SEEK_CUR
                                                   : SEEK_END;
  return ::fseeko(Stdio(file), offset, whence) == 0 ? 0 : -1;
}

off_t QuietTell(mspack_file* file) { return ::ftello(Stdio(file)); }

void QuietMessage(mspack_file*, const char*, ...) {}

void* QuietAlloc(mspack_system*, size_t bytes) { return std::malloc(bytes); }
void QuietFree(void* pointer) { std::free(pointer); }
void QuietCopy(void* source, void* target, size_t bytes) { std::memmove(target, source, bytes); }

mspack_system quiet_system = {&QuietOpen, &QuietClose, &QuietRead,  &QuietWrite, &QuietSeek,
                              &QuietTell, &QuietMessage, &QuietAlloc, &QuietFree, &QuietCopy,
                              nullptr};

struct DecompressorDeleter {
  void operator()(mscab_decompressor* d) const { mspack_destroy_cab_decompressor(d); }
};

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

std::string Unquote(std::string_view text) {
  text = Trim(text);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
  }
  return std::string(text);
}

}  // namespace

bool IsPlainEntryName(std::string_view name) {
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  for (unsigned char c : name) {
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

bool ExtractCabinet(const std::string& cabinet, const std::string& folder,
                    std::vector<std::string>* names, std::string* error,
                    const CabinetLimits& limits) {
  std::unique_ptr<mscab_decompressor, DecompressorDeleter> cabd(
      mspack_create_cab_decompressor(&quiet_system));
  if (!cabd) {
    *error = "the cabinet reader could not be made";
    return false;
  }
  mscabd_cabinet* cab = cabd->open(cabd.get(), cabinet.c_str());
  if (!cab) {
    *error = cabinet + ": not a readable cabinet (error " +
             std::to_string(cabd->last_error(cabd.get())) + ")";
    return false;
  }
  // Checks every entry before anything is written.
  int count = 0;
  uint64_t total = 0;
  std::map<std::string, int> seen;
  for (mscabd_file* f = cab->files; f; f = f->next) {
    const std::string name = f->filename ? f->filename : "";
    if (!IsPlainEntryName(name)) {
      *error = cabinet + ": refused entry name \"" + name + "\"";
    } else if (++count > limits.max_entries) {
      *error = cabinet + ": too many entries";
    } else if (f->length > limits.max_file_bytes ||
               (total += f->length) > limits.max_total_bytes) {
      *error = cabinet + ": entry \"" + name + "\" is too large";
    } else if (seen[Lower(name)]++ > 0) {
      *error = cabinet + ": entry \"" + name + "\" appears twice";
    } else {
      continue;
    }
    cabd->close(cabd.get(), cab);
    return false;
  }
  bool ok = true;
  for (mscabd_file* f = cab->files; f && ok; f = f->next) {
    const std::string name = f->filename;
    std::string temp = folder + "/.extract-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
      *error = folder + ": no temporary file could be made";
      ok = false;
      break;
    }
    ::close(fd);
    if (cabd->extract(cabd.get(), f, temp.c_str()) != MSPACK_ERR_OK) {
      *error = cabinet + ": entry \"" + name + "\" could not be extracted (error " +
               std::to_string(cabd->last_error(cabd.get())) + ")";
      ::unlink(temp.c_str());
      ok = false;
    } else if (std::rename(temp.c_str(), (folder + "/" + name).c_str()) != 0) {
      *error = folder + "/" + name + ": could not be written";
      ::unlink(temp.c_str());
      ok = false;
    } else {
      names->push_back(name);
    }
  }
  cabd->close(cabd.get(), cab);
  return ok;
}

bool ReadInf(std::string_view text, std::vector<InfFileEntry>* files, std::string* error) {
  // section (lower case) -> key (lower case) -> value, and the [Add.Code] lines in order.
  std::map<std::string, std::map<std::string, std::string>> sections;
  std::vector<std::pair<std::string, std::string>> add_code;
  std::string current;
  bool has_add_code = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const size_t comment = line.find(';');
    if (comment != std::string_view::npos) line = line.substr(0, comment);
    line = Trim(line);
    if (line.empty()) continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      current = Lower(Trim(line.substr(1, close == std::string_view::npos ? line.size() - 1
                                                                          : close - 1)));
      sections[current];
      if (current == "add.code") has_add_code = true;
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || current.empty()) continue;
    const std::string key = Unquote(line.substr(0, eq));
    const std::string value = Unquote(line.substr(eq + 1));
    if (current == "add.code") {
      add_code.emplace_back(key, value);
    } else {
      sections[current][Lower(key)] = value;
    }
  }
  if (!has_add_code) {
    *error = "the .inf has no [Add.Code] section";
    return false;
  }
  files->clear();
  for (const auto& [file, section] : add_code) {
    if (!IsPlainEntryName(file)) {
      *error = "the .inf names a refused file \"" + file + "\"";
      return false;
    }
    auto it = sections.find(Lower(section.empty() ? file : section));
    if (it == sections.end()) {
      *error = "the .inf lacks the section of \"" + file + "\"";
      return false;
    }
    InfFileEntry entry;
    entry.file_name = file;
    if (auto k = it->second.find("clsid"); k != it->second.end()) entry.class_id = k->second;
    if (auto k = it->second.find("fileversion"); k != it->second.end()) entry.version = k->second;
    files->push_back(std::move(entry));
  }
  return true;
}

}  // namespace installer
