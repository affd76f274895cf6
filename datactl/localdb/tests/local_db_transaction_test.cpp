// The transaction control posting to the local database control on one page: the control
// hands its request body over, the rows land in the SQLite file, and the reply comes back.
// The request's parts are laid out here as the body's layout gives them.
#include <gtest/gtest.h>

#include "datactl/localdb/local_db_control.h"
#include "dataset/control/dataset_control.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/settings.h"
#include "testing/image_bytes.h"
#include "testing/request_body_bytes.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"
#include "transaction/tr_control.h"

using plat::CComBSTR;

TEST(LocalDbTransaction, APostFromThePageSavesItsRowsInTheDatabase) {
  testkit::TempDir dir;
  plat::settings::ScopedSetting folder{plat::db::kFolderSetting, dir.path()};
  testkit::TempDir out;
  ASSERT_EQ(testkit::RunProgram("sqlite3", (dir / "db1.sqlite") +
                                               " \"create table ord(id int, item text)\"",
                                out)
                .status,
            0);

  plat::web::Document page;
  plat::web::ClientSite site{&page};
  auto db = plat::MakeComObject<CLocalDBU>();
  db->put_DSN(CComBSTR(u"db1.sqlite"));
  db->put_InsertSQL(CComBSTR(u"insert into ord values (:ID, :ITEM)"));
  page.AddElement(u"object", {{u"id", u"db1"}}).SetObject(static_cast<ILocalDBU*>(db.get()));

  auto tr = plat::MakeComObject<CTrControl>();
  tr->SetClientSite(&site);
  const std::vector<imagetest::Column> columns = {{"ID", 0, 2, 0, 4, 0}, {"ITEM", 0, 1, 0, 10, 0}};
  const imagetest::Bytes image = imagetest::Prefixed(imagetest::Body(
      "dsOrder", columns, {imagetest::Row(2, {imagetest::Bytes().BE32(7), imagetest::Bytes().Text("pen")})}));
  tr->SetMappingStage([&](CTrControl&) {
    TrMapping m;
    m.entries = 2;
    m.has_input = true;
    m.changed = true;
    const std::string control = "Save(I:ORD=dsOrder,O:ORD=dsOrder)";
    m.control_text.assign(control.begin(), control.end());
    const std::string block = requesttest::Envelope({std::string(image.b.begin(), image.b.end())});
    m.dataset_block.assign(block.begin(), block.end());
    return m;
  });
  tr->SetBodyWriter([](const std::vector<TrRequestPart>& parts) {
    std::string body;
    for (const auto& p : parts) body += requesttest::Part(p.name, std::string(p.value.begin(), p.value.end()));
    body += "--" + std::string(requesttest::kBoundary) + "--\r\n";
    return std::vector<uint8_t>(body.begin(), body.end());
  });
  tr->put_KeyName(CComBSTR(u"quarn_dataid4"));
  tr->put_ServerIP(CComBSTR(u"localdb"));
  tr->put_Action(CComBSTR(u"db1"));
  ASSERT_EQ(tr->Post(), S_OK);

  const std::vector<uint8_t>& reply = tr->LocalDbReply();
  const std::string text(reply.begin(), reply.end());
  EXPECT_NE(text.find("Result,\"0\",SUCC"), std::string::npos);
  EXPECT_NE(text.find("dsOrder"), std::string::npos);
  const testkit::Outcome rows =
      testkit::RunProgram("sqlite3", (dir / "db1.sqlite") + " \"select * from ord\"", out);
  EXPECT_EQ(rows.out, "7|pen\n");
  tr->SetClientSite(nullptr);
}

// A dataset on the same page loads "localdb://db1?a=2": the local database control answers
// its SELECT as frames and the dataset holds the rows.
TEST(LocalDbTransaction, ADatasetLoadsFromTheLocalDatabase) {
  testkit::TempDir dir;
  plat::settings::ScopedSetting folder{plat::db::kFolderSetting, dir.path()};
  testkit::TempDir out;
  ASSERT_EQ(testkit::RunProgram("sqlite3", (dir / "db1.sqlite") +
                                               " \"create table ord(id int, item text);"
                                               " insert into ord values (1, 'pen'), (2, 'ink'),"
                                               " (3, 'cap')\"",
                                out)
                .status,
            0);
  plat::MessageLoop loop;
  plat::web::Document page;
  page.SetUrl(u"http://app.example/p.html");
  plat::web::ClientSite site{&page};
  auto db = plat::MakeComObject<CLocalDBU>();
  db->put_DSN(CComBSTR(u"db1.sqlite"));
  db->put_SelectSQL(CComBSTR(u"select id, item from ord where id >= :a order by id"));
  page.AddElement(u"object", {{u"id", u"db1"}}).SetObject(static_cast<ILocalDBU*>(db.get()));
  auto ds = plat::MakeComObject<CLuDataSetU>();
  page.AddElement(u"object", {{u"id", u"ds1"}}).SetObject(static_cast<IDataSetU*>(ds.get()));
  ds->SetClientSite(&site);
  ds->put_DataID(CComBSTR(u"localdb://db1?a=2"));
  ASSERT_EQ(ds->Reset(), S_OK);
  LONG status = 0, rows = 0, columns = 0;
  loop.PumpUntil([&] { return ds->get_Status(&status), status != 3; }, std::chrono::seconds(10));
  ds->get_CountRow(&rows);
  ds->get_CountColumn(&columns);
  EXPECT_EQ(status, 4);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(columns, 2);
  CComBSTR item;
  ds->get_ColumnString(2, 2, &item);
  EXPECT_EQ(item.view(), u"cap");
  ds->SetClientSite(nullptr);
}
