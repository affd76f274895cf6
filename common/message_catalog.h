// The controls' message catalogues: one UTF-8 file per language (default, ko, ja, zh) in the
// messages folder installed beside the programs. Each line is an id, a tab and the text, in
// which backslash-n, backslash-t and two backslashes stand for a line feed, a tab and one
// backslash; a line starting with "#" is a comment. A folder's catalogues are read once per
// process and kept; a missing or unreadable file is a missing catalogue, never an error.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/types.h"

class MessageCatalog {
 public:
  // Reads the catalogue text (bad bytes become U+FFFD, malformed lines are skipped, the
  // first text of an id wins).
  static MessageCatalog Parse(std::string_view bytes);
  // The file's catalogue; none when the file is missing, unreadable or too large.
  static std::optional<MessageCatalog> Load(const std::string& path);

  // The id's text; none when the catalogue has no text for it.
  const std::u16string* Find(UINT id) const;
  size_t Size() const { return texts_.size(); }

 private:
  std::map<UINT, std::u16string> texts_;
};

// The languages of the catalogue files, in the order the message loader keeps them.
enum class MessageLanguage { kDefault = 0, kKorean = 1, kJapanese = 2, kChinese = 3 };
constexpr int kMessageLanguageCount = 4;

// File name of a language's catalogue ("default.txt", "ko.txt", "ja.txt", "zh.txt").
const char* MessageCatalogFileName(MessageLanguage language);

// The messages folder: the setting "messages_dir", else "messages" beside the running
// program.
std::string MessagesFolder();

// The catalogue of a language in the current messages folder, read on first use and kept
// for the life of the process; null when the file is missing. Thread-safe.
const MessageCatalog* FindMessageCatalog(MessageLanguage language);
// The catalogues of every language, in MessageLanguage order, looked up at once.
void FindMessageCatalogs(const MessageCatalog* out[kMessageLanguageCount]);
