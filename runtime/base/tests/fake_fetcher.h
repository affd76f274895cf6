// Test double for the document fetcher: serves texts from a map by URL (404 for others) and
// records the URLs asked for, while it lives.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "runtime/base/document_fetch.h"

namespace testkit {

class FakeFetcher {
 public:
  explicit FakeFetcher(std::map<std::u16string, std::u16string> docs) : docs_(std::move(docs)) {
    SetDocumentTextFetcher([this](std::u16string_view url, int* status, std::u16string* text) {
      requests_.emplace_back(url);
      auto it = docs_.find(std::u16string(url));
      *status = it == docs_.end() ? 404 : 200;
      *text = it == docs_.end() ? u"<html>Not Found</html>" : it->second;
      return S_OK;
    });
  }
  ~FakeFetcher() { SetDocumentTextFetcher(nullptr); }
  FakeFetcher(const FakeFetcher&) = delete;
  FakeFetcher& operator=(const FakeFetcher&) = delete;

  const std::vector<std::u16string>& Requests() const { return requests_; }

 private:
  std::map<std::u16string, std::u16string> docs_;
  std::vector<std::u16string> requests_;
};

}  // namespace testkit
