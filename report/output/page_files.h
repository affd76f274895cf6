// Saving report pages as image files: each chosen page is drawn into a page bitmap at
// screen resolution on the page thread, one page a step, and copied at the output size into
// the bitmap of the file it belongs to (several pages may be stacked one below the other);
// a finished file bitmap is captured as a DIB and handed to a writer thread, which encodes
// and writes it. Files are numbered when there are several.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/types.h"
#include "report/output/save_settings.h"

class CQuarnRep;

// The parts of a file name: the base and the extension (".bmp" or ".jpg" as typed, else the
// file type's).
void SplitFileName(std::u16string_view name, int file_type, std::u16string* base,
                   std::u16string* extension);
// The name of file number (from 1) of count files: "%s_%d%s" below 10 files, "%s_%02d%s"
// below 100, ... "%s_%05d%s"; one file is "%s%s".
std::u16string NumberedFileName(const std::u16string& base, const std::u16string& extension,
                                int number, int count);

// What a save did, for the dialog and for programs that run one.
struct CSaveResult {
  bool started = false;             // pages were being drawn
  bool cancelled = false;           // Cancel, or the Save As proposal refused
  std::vector<std::string> files;   // written, in order
  std::vector<std::string> errors;  // shown
  std::string refused;              // why the typed name was not taken as it was
};

class CSavePages {
 public:
  // The renderer draws; paper in 0.1 mm; pages 0-based. script_path: the name came from
  // script without the user seeing it, so it is written only into an existing folder and
  // over no existing file, else the Save As box asks.
  CSavePages(CQuarnRep* renderer, const CSaveSettings& settings, LONG paper_width,
             LONG paper_height, std::vector<LONG> pages, bool transparent, HWND owner,
             bool script_path);
  ~CSavePages();
  CSavePages(const CSavePages&) = delete;
  CSavePages& operator=(const CSavePages&) = delete;

  // Sizes, names and the writability check with its Save As proposal; false when the save
  // ends here with nothing written.
  bool Begin();
  // Draws the next page (into its file picture) and hands a finished file to the writer; false
  // when no page is left or the save failed.
  bool Step();
  // Stops: the file being filled is not written; the writer finishes the files it holds.
  void Finish();
  int Done() const { return done_; }
  int Total() const { return static_cast<int>(pages_.size()); }
  // The result, whole once Finish has returned.
  CSaveResult Result() const;
  // The output page size in pixels.
  SIZE OutputSize() const { return out_; }
  // The name the Save As box gave, when it was asked; empty otherwise.
  const std::u16string& ChosenName() const { return chosen_; }

 private:
  struct Job {
    std::vector<uint8_t> dib;
    std::string path;
  };
  bool CheckTarget();
  bool StartFile();
  void DropFileBitmap();
  void WriterLoop();
  void ShowError(const std::string& text);

  CQuarnRep* renderer_;
  CSaveSettings settings_;
  LONG paper_width_;
  LONG paper_height_;
  std::vector<LONG> pages_;
  bool transparent_;
  HWND owner_;
  bool script_path_;
  int bits_ = 24;
  int per_file_ = 1;
  int files_ = 1;
  int file_number_ = 0;  // of the file being filled, from 1
  int done_ = 0;
  SIZE page_px_{0, 0};
  SIZE out_{0, 0};
  std::u16string base_, extension_;
  std::u16string chosen_;
  HDC page_dc_ = nullptr;
  HDC file_dc_ = nullptr;
  HBITMAP page_bitmap_ = nullptr;
  HBITMAP file_bitmap_ = nullptr;  // kept for the next file of the same size
  SIZE file_px_{0, 0};             // the file bitmap's size
  bool file_selected_ = false;     // the file bitmap is in file_dc_
  // One page a file at the page's own size: the page bitmap is the file's picture, captured
  // without a file bitmap or a copy.
  bool direct_ = false;
  HGDIOBJ page_old_ = nullptr;
  HGDIOBJ file_old_ = nullptr;
  bool skipping_file_ = false;  // the file being filled could not be made
  bool failed_ = false;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable room_;  // the writer took a file off the queue
  std::deque<Job> jobs_;
  // Buffers of written files, taken by the next captures: the pages are drawn no faster
  // than the files are written, so a few buffers serve the whole save.
  std::vector<std::vector<uint8_t>> spares_;
  bool closing_ = false;
  std::thread writer_;
  CSaveResult result_;
};
