// The XML import's worker: fetches the document (and style sheet), reads it into columns and
// row lines on a thread of its own, and hands the result to the thread that started it by
// posting to that thread's message loop. The table is never touched off that thread. The
// destructor stops the worker (between chunks, columns and rows) and joins it; a result
// posted before then is dropped.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "dataset/io/dataset_xml.h"

struct CXmlImportRequest {
  std::u16string xml_url;
  std::u16string xsl_url;  // empty: no style sheet
  CXmlTextRules rules;
};

class CXmlImportJob {
 public:
  // `done` runs on the starting thread with the result. Without a message loop on that
  // thread the import runs at once and `done` is called before the constructor returns.
  using Done = std::function<void(CXmlImportResult)>;
  CXmlImportJob(CXmlImportRequest request, Done done);
  ~CXmlImportJob();
  CXmlImportJob(const CXmlImportJob&) = delete;
  CXmlImportJob& operator=(const CXmlImportJob&) = delete;

  // The whole import: fetch, style sheet, document.
  static CXmlImportResult Run(const CXmlImportRequest& request, const std::atomic<bool>* cancel);

 private:
  std::atomic<bool> cancel_{false};
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::thread worker_;
};
