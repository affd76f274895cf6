// Reading and caching of the message catalogue files. The files come with the installation
// but are still read as outside input: every line is checked, nothing in them is trusted.
#include "common/message_catalog.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <mutex>

#include "platform/sys/files.h"
#include "platform/sys/settings.h"
#include "platform/sys/utf8.h"

namespace {

// A catalogue is a few kilobytes; anything far larger is not one.
constexpr size_t kMaxCatalogBytes = 4 * 1024 * 1024;
// Ids are at most nine digits, so reading them cannot overflow.
constexpr size_t kMaxIdDigits = 9;

std::u16string Unescape(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      char next = text[i + 1];
      if (next == 'n' || next == 't' || next == '\\') {
        bytes += next == 'n' ? '\n' : next == 't' ? '\t' : '\\';
        ++i;
        continue;
      }
    }
    bytes += c;
  }
  std::u16string wide;
  plat::utf8::Decode(bytes, wide);
  return wide;
}

// Parses "id<TAB>text"; false for anything else.
bool ParseLine(std::string_view line, UINT* id, std::string_view* text) {
  size_t tab = line.find('\t');
  if (tab == 0 || tab == std::string_view::npos || tab > kMaxIdDigits) return false;
  UINT value = 0;
  for (size_t i = 0; i < tab; ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
    value = value * 10 + (line[i] - '0');
  }
  *id = value;
  *text = line.substr(tab + 1);
  return true;
}

struct CatalogSet {
  std::array<std::optional<MessageCatalog>, kMessageLanguageCount> catalogs;
};

}  // namespace

MessageCatalog MessageCatalog::Parse(std::string_view bytes) {
  MessageCatalog catalog;
  while (!bytes.empty()) {
    size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    UINT id = 0;
    std::string_view text;
    if (!ParseLine(line, &id, &text)) continue;
    catalog.texts_.try_emplace(id, Unescape(text));
  }
  return catalog;
}

std::optional<MessageCatalog> MessageCatalog::Load(const std::string& path) {
  std::optional<std::string> bytes = plat::files::ReadWhole(path, kMaxCatalogBytes);
  if (!bytes) return std::nullopt;
  return Parse(*bytes);
}

const std::u16string* MessageCatalog::Find(UINT id) const {
  auto it = texts_.find(id);
  return it == texts_.end() ? nullptr : &it->second;
}

const char* MessageCatalogFileName(MessageLanguage language) {
  switch (language) {
    case MessageLanguage::kKorean:
      return "ko.txt";
    case MessageLanguage::kJapanese:
      return "ja.txt";
    case MessageLanguage::kChinese:
      return "zh.txt";
    case MessageLanguage::kDefault:
      break;
  }
  return "default.txt";
}

std::string MessagesFolder() {
  std::string folder = plat::settings::Get("messages_dir");
  if (!folder.empty()) return folder;
  // The program's folder stays for the life of the process: read once, not for each
  // control that looks up its messages.
  static const std::string beside_program = [] {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return std::string("messages");
    std::string path(exe, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/messages";
  }();
  return beside_program;
}

void FindMessageCatalogs(const MessageCatalog* out[kMessageLanguageCount]) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<CatalogSet>, std::less<>> sets;
  const std::string folder = MessagesFolder();
  std::lock_guard lock(mutex);
  std::unique_ptr<CatalogSet>& set = sets[folder];
  if (!set) {
    set = std::make_unique<CatalogSet>();
    for (int i = 0; i < kMessageLanguageCount; ++i) {
      auto lang = static_cast<MessageLanguage>(i);
      set->catalogs[i] = MessageCatalog::Load(folder + "/" + MessageCatalogFileName(lang));
    }
  }
  for (int i = 0; i < kMessageLanguageCount; ++i)
    out[i] = set->catalogs[i] ? &*set->catalogs[i] : nullptr;
}

const MessageCatalog* FindMessageCatalog(MessageLanguage language) {
  const MessageCatalog* catalogs[kMessageLanguageCount];
  FindMessageCatalogs(catalogs);
  return catalogs[static_cast<int>(language)];
}
