// A PDF document that device contexts draw pages into, for print jobs: a printer-like DC
// (DT_RASPRINTER, the job's resolution, its page and printable area) whose drawing goes to
// the PDF page as vector drawing (paths, text, images), measured as on pixels at that
// resolution.
// The file is written through a temporary one and renamed when the document is closed.
#pragma once

#include <memory>
#include <string>

#include "platform/gdi/types.h"

namespace plat::gdi {

struct PageSetup {
  int dpi = 300;
  int width = 2480;  // the paper in device pixels (A4 at 300 dpi)
  int height = 3508;
  int offset_x = 0;  // the unprintable margin on the left and top, device pixels
  int offset_y = 0;
  int printable_width = 0;  // 0: the paper less twice the margin
  int printable_height = 0;
};

class PdfDocument {
 public:
  // Opens a document for path; null with the reason in *error when the setup is out of
  // range or the temporary file cannot be made.
  static std::unique_ptr<PdfDocument> Create(const std::string& path, const PageSetup& setup,
                                             std::string* error);
  ~PdfDocument();  // a document not closed is abandoned: its temporary file goes
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  // The device context of the current page (origin at the printable area's corner).
  HDC DC() const;
  // Ends the current page (placing it in the document) and starts a fresh one.
  bool NextPage(std::string* error = nullptr);
  // Ends the last page, finishes the file and renames it into place.
  bool Close(std::string* error = nullptr);
  int Pages() const;

 private:
  struct Impl;
  explicit PdfDocument(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat::gdi
