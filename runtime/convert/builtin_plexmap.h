// Setting up a conversion outside the browser: compiling the built-in mapping table (or a
// table text) into a table of the caller's own, the private name registry that the
// source-line map and the mapping-table export convert against, and feeding a form file.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/base/path_tree.h"
#include "runtime/convert/map_table.h"

// Results of the compile helpers.
constexpr int kPlexMapCompiled = 0;
constexpr int kPlexMapRootsFailed = 1;
constexpr int kPlexMapResourceMissing = 2;
constexpr int kPlexMapCompileError = 3;

// Compiles table text into a table whose roots exist. On a compile error *error is
// "PlexMap Table Error : [line:column] message\r\n" and the table keeps what was compiled.
// With `whole`, a text that ends inside a group, a quotation or a comment (a table cut short)
// is a compile error naming what is open and the line it opened on; without it, what was
// compiled is kept as the runtime has always done.
int CompilePlexMapText(CPlexMapTable& table, const char* bytes, size_t length,
                       std::u16string* error, bool whole = false);
// Creates the table's roots and compiles the built-in table (resource 206) into it.
int CompileBuiltinPlexMap(CPlexMapTable& table, std::u16string* error);

// A private registry shaped like the shared one: ROOT with FFWH, __PUBLIC_DATA__,
// __P-ClientArea, __P-FRAME_INDEX__, RESOURCE[thread id] and, on a browser of major version
// 7 or more, __NIMBREL_THREAD__. 0, or the failing node's CPathTree code.
int BuildPrivateRegistry(std::shared_ptr<CPathTree>* out);

class CFilterConverter;

// A file path as the entry points take it (UTF-16, "\\" or "/" between names) in this
// system's form: UTF-8 with "/".
std::string NativePath(std::u16string_view path);

// Results of ParseFormFile.
constexpr int kFormFileParsed = 0;
constexpr int kFormFileNotOpened = 1;
constexpr int kFormFileParseFailed = 2;

// Feeds the form file at `path` to the converter's document block by block, then ends the
// document; a document cut short fails in that final call. On a parse failure the
// document's error text is appended to *error_text.
int ParseFormFile(CFilterConverter& converter, std::u16string_view path,
                  std::u16string* error_text);
