// The download callback's rules: progress passed on, a resource looked for twice in a row and
// an HTML answer stop the download with their results, the stop posts the done notice.
#include <gtest/gtest.h>

#include <vector>

#include "installer/download.h"
#include "installer/installer_dialog.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

namespace installer {
namespace {

class FakeBinding : public plat::ComObject<IBinding> {
 public:
  HRESULT Abort() override {
    ++aborts;
    return S_OK;
  }
  int aborts = 0;
};

struct Posted {
  UINT message;
  WPARAM wParam;
};

std::vector<Posted> Drain(HWND window) {
  std::vector<Posted> out;
  MSG msg;
  while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) out.push_back({msg.message, msg.wParam});
  return out;
}

class Download : public ::testing::Test {
 protected:
  void SetUp() override {
    owner_ = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(owner_, nullptr);
    download_ = plat::MakeComObject<CDownload>(owner_);
    binding_ = plat::MakeComObject<FakeBinding>();
    download_->OnStartBinding(0, binding_.get());
  }
  void TearDown() override {
    Drain(owner_);
    DestroyWindow(owner_);
  }

  HWND owner_ = nullptr;
  plat::CComPtr<CDownload> download_;
  plat::CComPtr<FakeBinding> binding_;
};

TEST_F(Download, FindingTheResourceTwiceInARowAborts) {
  EXPECT_EQ(download_->OnProgress(0, 0, BINDSTATUS_FINDINGRESOURCE, u"host"), S_OK);
  EXPECT_EQ(download_->OnProgress(0, 0, BINDSTATUS_BEGINDOWNLOADDATA, u""), S_OK);
  EXPECT_EQ(download_->OnProgress(0, 0, BINDSTATUS_FINDINGRESOURCE, u"host"), S_OK);
  EXPECT_EQ(binding_->aborts, 0);
  EXPECT_EQ(download_->Result(), 0);
  EXPECT_EQ(download_->OnProgress(0, 0, BINDSTATUS_FINDINGRESOURCE, u"host"), S_OK);
  EXPECT_EQ(binding_->aborts, 1);
  EXPECT_EQ(download_->Result(), -1);
  const auto posted = Drain(owner_);
  ASSERT_EQ(posted.size(), 4u);
  for (const auto& p : posted) EXPECT_EQ(p.message, WM_DOWNLOAD_PROGRESS);
  EXPECT_EQ(posted[1].wParam, BINDSTATUS_BEGINDOWNLOADDATA);

  download_->OnStopBinding(E_ABORT, nullptr);
  const auto done = Drain(owner_);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].message, WM_DOWNLOAD_DONE);
  EXPECT_EQ(done[0].wParam, 0u);
}

TEST_F(Download, AnHtmlAnswerIsAnErrorPage) {
  EXPECT_EQ(download_->OnProgress(0, 0, BINDSTATUS_MIMETYPEAVAILABLE,
                                  u"application/vnd.ms-cab-compressed"),
            S_OK);
  EXPECT_EQ(binding_->aborts, 0);
  EXPECT_EQ(download_->OnProgress(0, 0, BINDSTATUS_MIMETYPEAVAILABLE, u"text/html; charset=utf-8"),
            E_INVALIDARG);
  EXPECT_EQ(binding_->aborts, 1);
  EXPECT_EQ(download_->Result(), -2);

  struct Case {
    const char16_t* text;
    bool html;
  };
  const Case cases[] = {{u"text/html", true},       {u"TEXT/HTML", true},
                        {u" text/html ;q=1", true}, {u"text/htmlx", false},
                        {u"text/plain", false},     {u"", false}};
  for (const Case& c : cases) EXPECT_EQ(IsHtmlMediaType(c.text), c.html);
}

}  // namespace
}  // namespace installer
