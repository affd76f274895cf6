// PDF documents whose pages printer device contexts draw as vector drawing.
#include "platform/gdi/pdf_document.h"

#include <cairo-pdf.h>

#include <optional>
#include <string_view>

#include "platform/gdi/dc.h"
#include "platform/gdi/printer_caps.h"
#include "platform/sys/files.h"
#include "platform/sys/output_file.h"

namespace plat::gdi {
namespace {

// Resolutions and paper sizes a print job may ask for.
constexpr int kMinDpi = 72;
constexpr int kMaxDpi = 1200;
constexpr int kMaxPageSide = 20000;

cairo_status_t WriteTo(void* closure, const unsigned char* data, unsigned int length) {
  return plat::files::WriteAll(static_cast<plat::OutputFile*>(closure)->Fd(),
                               std::string_view(reinterpret_cast<const char*>(data), length))
             ? CAIRO_STATUS_SUCCESS
             : CAIRO_STATUS_WRITE_ERROR;
}

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

struct PdfDocument::Impl {
  std::string path;
  PageSetup setup;
  // A regular file is written beside its place and renamed when the job closes; a device
  // or FIFO is written in place.
  std::optional<plat::OutputFile> out;
  cairo_surface_t* pdf = nullptr;
  HDC dc = nullptr;
  int pages = 0;
  bool closed = false;

  // Each page gets a fresh printer DC drawing on the document.
  void StartPage() {
    PrinterCaps caps;
    caps.dpi = setup.dpi;
    caps.printable_width =
        setup.printable_width ? setup.printable_width : setup.width - 2 * setup.offset_x;
    caps.printable_height =
        setup.printable_height ? setup.printable_height : setup.height - 2 * setup.offset_y;
    caps.paper_width = setup.width;
    caps.paper_height = setup.height;
    caps.offset_x = setup.offset_x;
    caps.offset_y = setup.offset_y;
    dc = CreatePrinterDC(caps);
    SetPrinterPage(dc, pdf);
  }

  bool EndPage(std::string* error) {
    DeleteDC(dc);
    dc = nullptr;
    cairo_surface_show_page(pdf);
    ++pages;
    cairo_status_t status = cairo_surface_status(pdf);
    if (status != CAIRO_STATUS_SUCCESS)
      return Fail(error, std::string("cannot write the page: ") + cairo_status_to_string(status));
    return true;
  }

  void Abandon() {
    if (dc) DeleteDC(dc);
    dc = nullptr;
    if (pdf) cairo_surface_destroy(pdf);
    pdf = nullptr;
    out.reset();  // removes an unfinished temporary file
  }
};

std::unique_ptr<PdfDocument> PdfDocument::Create(const std::string& path, const PageSetup& setup,
                                                 std::string* error) {
  if (setup.dpi < kMinDpi || setup.dpi > kMaxDpi || setup.width <= 0 || setup.height <= 0 ||
      setup.width > kMaxPageSide || setup.height > kMaxPageSide || setup.offset_x < 0 ||
      setup.offset_y < 0 || 2 * setup.offset_x >= setup.width ||
      2 * setup.offset_y >= setup.height) {
    Fail(error, "the page setup is out of range");
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->path = path;
  impl->setup = setup;
  std::string reason;
  if (!impl->out.emplace().Open(path, &reason)) {
    Fail(error, "cannot create " + path + ": " + reason);
    return nullptr;
  }
  double points_w = setup.width * 72.0 / setup.dpi, points_h = setup.height * 72.0 / setup.dpi;
  impl->pdf = cairo_pdf_surface_create_for_stream(WriteTo, &*impl->out, points_w, points_h);
  impl->StartPage();
  return std::unique_ptr<PdfDocument>(new PdfDocument(std::move(impl)));
}

PdfDocument::PdfDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

PdfDocument::~PdfDocument() {
  if (!impl_->closed) impl_->Abandon();
}

HDC PdfDocument::DC() const { return impl_->dc; }
int PdfDocument::Pages() const { return impl_->pages; }

bool PdfDocument::NextPage(std::string* error) {
  if (impl_->closed) return Fail(error, "the document is closed");
  if (!impl_->EndPage(error)) return false;
  impl_->StartPage();
  return true;
}

bool PdfDocument::Close(std::string* error) {
  if (impl_->closed) return Fail(error, "the document is closed");
  bool ok = impl_->EndPage(error);
  cairo_surface_finish(impl_->pdf);
  cairo_status_t status = cairo_surface_status(impl_->pdf);
  cairo_surface_destroy(impl_->pdf);
  impl_->pdf = nullptr;
  impl_->closed = true;
  if (!ok || status != CAIRO_STATUS_SUCCESS) {
    impl_->Abandon();
    return ok ? Fail(error, "cannot write " + impl_->path) : false;
  }
  std::string reason;
  if (!impl_->out->Commit(&reason))
    return Fail(error, "cannot write " + impl_->path + ": " + reason);
  return true;
}

}  // namespace plat::gdi
