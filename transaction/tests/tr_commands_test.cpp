// Do "DbgSaveData" and the extended properties: the capture switch, capture files confined to
// the diagnostics folder, SaveData and UseActionBlank.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/sys/diagnostics.h"
#include "platform/sys/settings.h"
#include "testing/command.h"
#include "testing/temp_dir.h"
#include "transaction/tr_control.h"

namespace {

using plat::CComBSTR;
using plat::CComPtr;

struct Control {
  CComPtr<CTrControl> tr = plat::MakeComObject<CTrControl>();
  plat::web::Document page;
  plat::web::ClientSite site{&page};
  std::vector<std::u16string> urls;
  Control() {
    page.SetUrl(u"http://app.example/my app/p.html");
    site.SetAmbientCodePage(949);
    tr->SetClientSite(&site);
    tr->SetMappingStage([](CTrControl&) {
      TrMapping m;
      m.entries = 1;
      m.has_input = true;
      m.changed = true;
      m.control_text = {'c'};
      return m;
    });
    tr->SetTransfer([this](std::u16string_view url, std::span<const uint8_t>, bool* accepted) {
      urls.emplace_back(url);
      *accepted = true;
      return S_OK;
    });
    tr->put_Action(CComBSTR(u"sub dir/svc"));
    tr->put_KeyName(CComBSTR(u"k"));
  }
  void Do(std::u16string_view method, std::u16string_view parameter) {
    tr->Do(CComBSTR(method), CComBSTR(parameter));
  }
  std::u16string Ext(std::u16string_view name) {
    CComBSTR v;
    tr->get_ExtProp(CComBSTR(name), CComBSTR(u""), &v);
    return std::u16string(v.view());
  }
  void PutExt(std::u16string_view name, std::u16string_view value) {
    tr->put_ExtProp(CComBSTR(name), CComBSTR(u""), CComBSTR(value));
  }
};

TEST(TrCommands, DbgSaveDataSwitches) {
  Control c;
  c.Do(u"dbgsavedata", u"send ^ true ^ C:\\log\\a.bin");
  EXPECT_TRUE(c.tr->SendCapture().on);
  EXPECT_EQ(c.tr->SendCapture().path, "C:\\log\\a.bin");
  c.Do(u"DbgSaveData", u"receive^true");  // three items are needed to switch on
  EXPECT_FALSE(c.tr->ReceiveCapture().on);
  c.Do(u"DbgSaveData", u"Receive^TRUE^r.bin\r\n");
  EXPECT_EQ(c.tr->ReceiveCapture().path, "r.bin");
  c.Do(u"Other", u"send^false");
  EXPECT_TRUE(c.tr->SendCapture().on);
  c.Do(u"DbgSaveData", u"send ^ false");
  EXPECT_FALSE(c.tr->SendCapture().on);
  EXPECT_TRUE(c.tr->SendCapture().path.empty());
  c.Do(u"DbgSaveData", u"send^maybe^x");
  EXPECT_FALSE(c.tr->SendCapture().on);
}

TEST(TrCommands, CaptureFilesStayInTheDiagnosticsFolder) {
  testkit::TempDir dir;
  Control c;
  // Without the setting nothing is written, wherever the page points.
  c.Do(u"DbgSaveData", u"send^true^" + std::u16string(u"capture.bin"));
  c.tr->Post();
  EXPECT_FALSE(plat::diag::CaptureFilePath("capture.bin"));

  plat::settings::ScopedSetting folder("diagnostics_folder", dir.path());
  c.tr->Post();
  c.tr->Post();
  const std::string body(c.tr->RequestBody().begin(), c.tr->RequestBody().end());
  ASSERT_FALSE(body.empty());
  EXPECT_EQ(testkit::ReadFile(dir / "capture.bin"), body + body);  // appended per Post

  // A path chosen by script keeps only its file name.
  c.Do(u"DbgSaveData", u"send^true^../../elsewhere/req.bin");
  c.tr->Post();
  EXPECT_EQ(testkit::ReadFile(dir / "req.bin"), body);
  c.Do(u"DbgSaveData", u"send^true^C:\\temp\\..");
  EXPECT_FALSE(plat::diag::CaptureFilePath("C:\\temp\\.."));

  // A link in the folder is not followed; the Post goes on.
  const std::string target = dir / "target.txt";
  {
    std::FILE* f = std::fopen(target.c_str(), "w");
    std::fputs("keep", f);
    std::fclose(f);
  }
  ASSERT_EQ(::symlink(target.c_str(), (dir / "link.bin").c_str()), 0);
  c.Do(u"DbgSaveData", u"send^true^link.bin");
  c.urls.clear();
  c.tr->Post();
  EXPECT_EQ(testkit::ReadFile(target), "keep");
  EXPECT_EQ(c.urls.size(), 1u);

  // The received bytes go to their own file.
  c.Do(u"DbgSaveData", u"receive^true^reply.bin");
  const uint8_t chunk[] = {'o', 'k'};
  c.tr->CaptureReceived(chunk);
  EXPECT_EQ(testkit::ReadFile(dir / "reply.bin"), "ok");

  // A folder that does not exist: the Post runs normally and nothing is written.
  plat::settings::ScopedSetting missing("diagnostics_folder", dir / "no/such");
  c.Do(u"DbgSaveData", u"send^true^capture.bin");
  c.urls.clear();
  c.tr->Post();
  EXPECT_EQ(c.urls.size(), 1u);
}

TEST(TrCommands, ExtendedProperties) {
  Control c;
  EXPECT_EQ(c.Ext(u"SaveData"), u"F");
  c.PutExt(u"savedata", u"t");
  EXPECT_EQ(c.Ext(u"SAVEDATA"), u"T");
  c.PutExt(u"SaveData", u"yes");
  EXPECT_EQ(c.Ext(u"SaveData"), u"T");
  EXPECT_TRUE(c.tr->SaveDataDump());
  EXPECT_EQ(c.Ext(u"Unknown"), u"");

  // Blanks in the page URL and Action are removed unless UseActionBlank is on.
  c.tr->Post();
  c.PutExt(u"UseActionBlank", u"T");
  EXPECT_EQ(c.Ext(u"UseActionBlank"), u"T");
  c.tr->put_Action(CComBSTR(u"sub dir/svc"));
  c.tr->Post();
  ASSERT_EQ(c.urls.size(), 2u);
  EXPECT_EQ(c.urls[0], u"http://app.example/myapp/subdir/svc");
  EXPECT_EQ(c.urls[1], u"http://app.example/my app/sub dir/svc");
}

}  // namespace
