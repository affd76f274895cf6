// The broker's index page: the form documents of its folder (sub-folders too, within bounds),
// each linked by its page URL and by its frame page URL; without a folder, how to start the
// broker with one. The same URLs are what plexo-broker prints when it starts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The walk of the folder is bounded: a large tree costs a bounded time and page.
constexpr size_t kIndexDocumentsMax = 1000;  // documents listed
constexpr size_t kIndexEntriesMax = 20000;   // folder entries looked at
constexpr int kIndexDepthMax = 8;            // sub-folder levels below the folder

// The frame that the frame page URLs name.
constexpr int kIndexFrame = 1;

// Form documents (".pxm", ".pxd") of the folder and its sub-folders, as canonical paths in
// order; links are not followed. `cut` tells that a bound was reached.
std::vector<std::string> FormDocuments(const std::string& root, bool* cut = nullptr);

// Percent-encodes everything of a path but unreserved characters and "/".
std::string EncodePath(std::string_view path);

// `base` is the broker's own URL with its final "/" ("http://127.0.0.1:50001/").
std::string FormPageUrl(std::string_view base, std::string_view path);
std::string FormFramePageUrl(std::string_view base, std::string_view path);

// The index page; `root` empty: the page that tells how to serve a folder.
std::string IndexPage(const std::string& root, std::string_view base);
