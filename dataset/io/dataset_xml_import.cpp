// The XML import's worker thread and its hand-over to the page thread.
#include "dataset/io/dataset_xml_import.h"

#include <utility>

#include "platform/sys/message_loop.h"

CXmlImportResult CXmlImportJob::Run(const CXmlImportRequest& request,
                                    const std::atomic<bool>* cancel) {
  CXmlImportResult result;
  const size_t max_bytes = XmlImportMaxBytes();
  std::string xml, xsl;
  plat::xml::ParseError error;
  if (!FetchXmlSource(request.xml_url, max_bytes, &xml, &error, cancel)) {
    result.error = kErrXmlLoad;
    result.detail = FormatXmlParseError(error);
    return result;
  }
  if (!request.xsl_url.empty() &&
      !FetchXmlSource(request.xsl_url, max_bytes, &xsl, &error, cancel)) {
    result.error = kErrXmlStyleSheet;
    result.detail = FormatXmlParseError(error);
    return result;
  }
  return ReadDatasetXml(xml, request.xml_url, request.xsl_url.empty() ? nullptr : &xsl,
                        request.xsl_url, request.rules, cancel);
}

CXmlImportJob::CXmlImportJob(CXmlImportRequest request, Done done) {
  plat::MessageLoop* loop = plat::MessageLoop::Current();
  if (!loop) {
    done(Run(request, &cancel_));
    return;
  }
  plat::MessageLoop::Poster page = loop->GetPoster();
  std::weak_ptr<int> alive = alive_;
  worker_ = std::thread(
      [this, request = std::move(request), done = std::move(done), page, alive]() mutable {
        CXmlImportResult result = Run(request, &cancel_);
        if (cancel_.load()) return;
        page.Post([alive, done = std::move(done), result = std::move(result)]() mutable {
          if (alive.lock()) done(std::move(result));
        });
      });
}

CXmlImportJob::~CXmlImportJob() {
  cancel_.store(true);
  alive_.reset();
  if (worker_.joinable()) worker_.join();
}
