// A page for report tests: dataset controls on a page document, filled from small dataset
// XML files through the dataset's own XML import, and an owner double that records the
// errors the engine reports.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dataset/control/dataset_control.h"
#include "platform/com/bstr.h"
#include "platform/sys/message_loop.h"
#include "platform/web/page.h"
#include "report/engine/report_owner.h"

namespace reptest {

struct Error {
  LONG id;
  std::optional<std::u16string> detail;
  bool operator==(const Error&) const = default;
};

class RecordingOwner : public IReportOwner {
 public:
  explicit RecordingOwner(plat::web::ClientSite* site = nullptr) : site_(site) {}
  void ReportError(LONG id, std::optional<std::u16string_view> detail) override {
    errors.push_back({id, detail ? std::optional<std::u16string>(*detail) : std::nullopt});
  }
  plat::web::ClientSite* OwnerSite() override { return site_; }
  UINT PageCodePage() override { return code_page; }
  plat::CComPtr<IDispatch> FindPageObject(std::u16string_view id) override {
    return id == object_id ? object : plat::CComPtr<IDispatch>();
  }
  std::vector<Error> errors;
  UINT code_page = 0;
  // The page object "@object_id" names.
  std::u16string object_id;
  plat::CComPtr<IDispatch> object;

 private:
  plat::web::ClientSite* site_;
};

// A page whose datasets are real dataset controls.
class DataPage {
 public:
  DataPage() = default;
  ~DataPage() {
    for (auto& ds : datasets_) ds->SetClientSite(nullptr);
  }

  // Adds an OBJECT element with a dataset control, loaded from the XML file when one is
  // named (a path below the tests' data folder).
  CLuDataSetU* AddDataSet(std::u16string_view id, const std::string& xml_file = {}) {
    plat::web::Element& element = document.AddElement(u"OBJECT", {{u"id", id}});
    auto ds = plat::MakeComObject<CLuDataSetU>();
    ds->SetClientSite(&element.Site());
    element.SetObject(static_cast<IDataSetU*>(ds.get()));
    if (!xml_file.empty()) Import(ds.get(), std::string(PLEXO_TEST_DATA) + "/" + xml_file);
    datasets_.push_back(ds);
    return ds.get();
  }
  void Import(CLuDataSetU* ds, const std::string& path) {
    const std::u16string wide(path.begin(), path.end());
    ASSERT_EQ(ds->ImportXML(plat::CComBSTR(wide), plat::CComBSTR(u""), 0), S_OK);
    ASSERT_TRUE(loop.PumpUntil([&] { return !ds->Importing(); }, std::chrono::seconds(20)));
  }

  plat::MessageLoop loop;
  plat::web::Document document;
  plat::web::ClientSite site{&document};

 private:
  std::vector<plat::CComPtr<CLuDataSetU>> datasets_;
};

}  // namespace reptest
