// The command line of the programs: options read with getopt_long, a wrong option or value
// named in the error followed by one line of usage, --help on standard output, --version with
// the project's version.
#pragma once

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/sys/settings.h"

namespace cli {

// Exit status of a wrong command line.
constexpr int kUsageError = 2;

struct Program {
  const char* name;   // "plexo-convert"
  const char* usage;  // the one-line form, printed after an error
  const char* help;   // the whole text of --help
};

inline int UsageError(const Program& p, const std::string& what) {
  std::fprintf(stderr, "%s: %s\nusage: %s\n", p.name, what.c_str(), p.usage);
  return kUsageError;
}

inline int Help(const Program& p) {
  std::fputs(p.help, stdout);
  return 0;
}

inline int Version(const Program& p) {
  std::printf("%s %s\n", p.name, PLEXO_VERSION);
  return 0;
}

// The text for getopt_long's failure: the option it could not take.
inline std::string BadOption(int c, char** argv) {
  const char* arg = argv[optind - 1];
  if (c == ':') return std::string("option ") + arg + " wants a value";
  return std::string("unknown option ") + (optopt ? std::string("-") + char(optopt) : arg);
}

// The end of every program's option switch: --help (h), --version (V), or a wrong option.
// Answers the exit status.
inline int OtherOption(const Program& p, int c, char** argv) {
  if (c == 'h') return Help(p);
  if (c == 'V') return Version(p);
  return UsageError(p, BadOption(c, argv));
}

// Messages in the user's language: unless the setting system_locale says otherwise, the
// locale of the environment (LC_ALL, else LC_MESSAGES, else LANG) chooses it, Korean for
// "ko_*" and English for anything else.
inline void FollowUserLocale() {
  if (std::optional<std::string> set = plat::settings::Find("system_locale"); set && !set->empty())
    return;
  std::string_view locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) {
      locale = value;
      break;
    }
  }
  plat::settings::Set("system_locale",
                      locale.substr(0, 3) == "ko_" || locale == "ko" ? "1042" : "1033");
}

// A whole decimal number in [low, high]; false otherwise.
inline bool ReadNumber(const char* text, long low, long high, long* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno || *end || v < low || v > high) return false;
  *out = v;
  return true;
}

}  // namespace cli
