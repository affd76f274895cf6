// Page image files: sizes, names, the check of the target before anything is drawn, the
// page-a-step drawing on the page thread and the writer thread.
#include "report/output/page_files.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "common/wide_string.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/sys/prompt.h"
#include "platform/sys/temp.h"
#include "platform/sys/utf8.h"
#include "platform/win/common_dialogs.h"
#include "report/engine/quarn_rep.h"
#include "report/output/dib_writer.h"

namespace fs = std::filesystem;

namespace {

// Files captured and waiting for the writer at most.
constexpr size_t kWaitingFiles = 2;

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool EndsWithExtension(std::u16string_view name, std::u16string_view ext) {
  if (name.size() < 5) return false;  // a "." after the first character and three letters
  const std::u16string tail(name.substr(name.size() - 4));
  return StrICmpW(tail.c_str(), std::u16string(ext).c_str()) == 0;
}

// The name as a path of this system: "\" separates folders as "/" does.
std::string PathOf(std::u16string_view name) {
  std::u16string path(name);
  std::replace(path.begin(), path.end(), u'\\', u'/');
  return plat::utf8::FromUtf16(path);
}

// Where the name's folder part ends (its last separator after the first character), or npos
// when it has none; a drive form ("c:\...") names no folder here.
size_t FolderEnd(std::u16string_view name) {
  if (name.size() > 1 && name[1] == u':') return std::u16string_view::npos;
  for (size_t i = name.size(); i > 1; --i)
    if (IsSeparator(name[i - 1])) return i - 1;
  return std::u16string_view::npos;
}

bool Writable(const fs::path& path) { return access(path.c_str(), W_OK) == 0; }

}  // namespace

void SplitFileName(std::u16string_view name, int file_type, std::u16string* base,
                   std::u16string* extension) {
  if (EndsWithExtension(name, u".bmp") || EndsWithExtension(name, u".jpg")) {
    *base = std::u16string(name.substr(0, name.size() - 4));
    *extension = std::u16string(name.substr(name.size() - 4));
    return;
  }
  *base = std::u16string(name);
  *extension = file_type == CDibWriter::kBmp ? u".bmp" : u".jpg";
}

std::u16string NumberedFileName(const std::u16string& base, const std::u16string& extension,
                                int number, int count) {
  if (count <= 1) return base + extension;
  const int width = count < 10 ? 1 : count < 100 ? 2 : count < 1000 ? 3 : count < 10000 ? 4 : 5;
  std::string digits = std::to_string(number);
  if (static_cast<int>(digits.size()) < width)
    digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
  return base + u"_" + std::u16string(digits.begin(), digits.end()) + extension;
}

CSavePages::CSavePages(CQuarnRep* renderer, const CSaveSettings& settings, LONG paper_width,
                       LONG paper_height, std::vector<LONG> pages, bool transparent, HWND owner,
                       bool script_path)
    : renderer_(renderer),
      settings_(settings),
      paper_width_(std::abs(paper_width)),
      paper_height_(std::abs(paper_height)),
      pages_(std::move(pages)),
      transparent_(transparent),
      owner_(owner),
      script_path_(script_path) {}

CSavePages::~CSavePages() { Finish(); }

namespace {

// The metric scale on a memory DC: 0.1 mm a unit, y upwards. The metric mode itself rather
// than an isotropic copy of its extents: a picture drawn through MM_TEXT on the way restores
// the metric mode whole, where an isotropic one would come back with MM_TEXT's extents.
void MetricMapping(HDC dc) { SetMapMode(dc, MM_LOMETRIC); }

// Pages are drawn and stacked in full colour (a 32-bit bitmap), or in black and white at 1
// bit; the file's depth and palette are applied once, when the file is captured.
HBITMAP MakeBitmap(HDC dc, int width, int height, int bits) {
  if (bits == 1) return CreateCompatibleBitmap(dc, width, height);
  return CreateBitmap(width, height, 1, 32, nullptr);
}

}  // namespace

bool CSavePages::Begin() {
  if (!renderer_ || pages_.empty() || paper_width_ <= 0 || paper_height_ <= 0) return false;
  settings_.quality = std::clamp(settings_.quality, 1, 100);
  const int count = Total();
  per_file_ = settings_.pagesPerFile;
  if (per_file_ == 0 || per_file_ > count) per_file_ = count;
  if (per_file_ < 1) per_file_ = 1;
  files_ = (count + per_file_ - 1) / per_file_;
  if (settings_.fileType == CDibWriter::kJpeg) {
    bits_ = 24;
  } else {
    const int b = settings_.bitsPerPixel;
    bits_ = b == 1 || b == 8 || b == 16 || b == 24 ? b : 8;
  }
  SplitFileName(settings_.fileName, settings_.fileType, &base_, &extension_);
  if (!CheckTarget()) {
    result_.cancelled = true;
    return false;
  }

  HDC screen = GetDC(nullptr);
  page_dc_ = CreateCompatibleDC(screen);
  file_dc_ = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  MetricMapping(page_dc_);
  MetricMapping(file_dc_);
  SetBkMode(page_dc_, transparent_ ? TRANSPARENT : OPAQUE);
  POINT corner{paper_width_, -paper_height_};
  LPtoDP(page_dc_, &corner, 1);
  page_px_ = {std::max<LONG>(1, std::abs(corner.x)), std::max<LONG>(1, std::abs(corner.y))};
  switch (settings_.sizeType) {
    case 3:
      out_ = {settings_.userWidth, settings_.userHeight};
      break;
    case 2:
      out_ = {paper_width_ * 32 / 100, paper_height_ * 32 / 100};
      break;
    default:
      out_ = page_px_;
  }
  out_.cx = std::max<LONG>(out_.cx, 1);
  out_.cy = std::max<LONG>(out_.cy, 1);
  page_bitmap_ = MakeBitmap(page_dc_, page_px_.cx, page_px_.cy, bits_);
  if (!page_bitmap_) {
    ShowError("The page picture cannot be made");
    return false;
  }
  page_old_ = SelectObject(page_dc_, page_bitmap_);
  direct_ = per_file_ == 1 && out_.cx == page_px_.cx && out_.cy == page_px_.cy;
  result_.started = true;
  writer_ = std::thread([this] { WriterLoop(); });
  return true;
}

bool CSavePages::CheckTarget() {
  const std::u16string& name = settings_.fileName;
  const size_t folder_end = FolderEnd(name);
  std::string& why = result_.refused;
  if (folder_end == std::u16string::npos) why = PathOf(name) + " names no folder";
  if (why.empty()) {
    const fs::path folder = fs::absolute(PathOf(std::u16string_view(name).substr(0, folder_end)));
    std::error_code ec;
    if (script_path_) {
      // A name script gave: an existing folder, and no file of the save there yet.
      if (!fs::is_directory(folder, ec) || !Writable(folder))
        why = "the folder " + folder.string() + " does not exist or cannot be written";
      for (int n = 1; why.empty() && n <= files_; ++n) {
        const std::string file = PathOf(NumberedFileName(base_, extension_, n, files_));
        if (fs::exists(fs::symlink_status(file, ec))) why = file + " exists";
      }
    } else {
      // Nothing is created or truncated here: the nearest folder that exists must take files.
      fs::path existing = folder;
      while (!existing.empty() && !fs::exists(existing, ec) && existing != existing.parent_path())
        existing = existing.parent_path();
      if (!fs::is_directory(existing, ec) || !Writable(existing))
        why = "the folder " + existing.string() + " cannot be written";
      for (int n = 1; why.empty() && n <= files_; ++n) {
        const fs::path file = PathOf(NumberedFileName(base_, extension_, n, files_));
        if (fs::exists(file, ec) && (!fs::is_regular_file(file, ec) || !Writable(file)))
          why = file.string() + " cannot be written";
      }
    }
  }
  const bool ok = why.empty();
  if (ok) return true;
  // The Save As box proposes the temporary folder with the typed name's last part.
  size_t last = name.size();
  while (last > 0 && !IsSeparator(name[last - 1])) --last;
  WCHAR temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  std::u16string proposal = std::u16string(temp) + name.substr(last);
  std::vector<WCHAR> buffer(MAX_PATH, 0);
  std::copy_n(proposal.begin(), std::min<size_t>(proposal.size(), MAX_PATH - 1), buffer.begin());
  std::u16string filter;
  if (extension_ == u".bmp") filter = std::u16string(u"bmp files(*.bmp)\0*.bmp\0\0", 24);
  if (extension_ == u".jpg") filter = std::u16string(u"jpg files(*.jpg)\0*.jpg\0\0", 24);
  OPENFILENAMEW ofn;
  ofn.hwndOwner = owner_;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.Flags = OFN_OVERWRITEPROMPT;
  if (!GetSaveFileNameW(&ofn)) return false;
  chosen_ = buffer.data();
  script_path_ = false;  // the user chose it
  // The chosen name without its last extension is the base; the extension stays.
  const size_t dot = chosen_.rfind(u'.');
  base_ = dot != std::u16string::npos && dot > 0 && FolderEnd(chosen_) < dot
              ? chosen_.substr(0, dot)
              : chosen_;
  return true;
}

bool CSavePages::StartFile() {
  ++file_number_;
  skipping_file_ = false;
  const int remaining = Total() - done_;
  const int64_t height = int64_t{out_.cy} * std::min(per_file_, remaining);
  const std::u16string name = NumberedFileName(base_, extension_, file_number_, files_);
  if (settings_.fileType == CDibWriter::kJpeg &&
      (height > kJpegMaxRows || out_.cx > kJpegMaxRows)) {
    ShowError(PathOf(name) + ": a JPEG picture holds at most " + std::to_string(kJpegMaxRows) +
              " rows, this one would have " + std::to_string(height));
    skipping_file_ = true;
    return false;
  }
  if (direct_) return true;
  // The bitmap of the previous file serves again at the same size: every pixel of it is
  // copied over from the pages.
  if (file_bitmap_ && (file_px_.cx != out_.cx || file_px_.cy != height)) DropFileBitmap();
  if (!file_bitmap_) {
    file_bitmap_ = height > INT32_MAX
                       ? nullptr
                       : MakeBitmap(file_dc_, out_.cx, static_cast<int>(height), bits_);
    if (!file_bitmap_) {
      ShowError(PathOf(name) + ": a picture of " + std::to_string(out_.cx) + " x " +
                std::to_string(height) + " pixels cannot be made");
      skipping_file_ = true;
      return false;
    }
    file_px_ = {out_.cx, static_cast<LONG>(height)};
  }
  file_old_ = SelectObject(file_dc_, file_bitmap_);
  file_selected_ = true;
  return true;
}

void CSavePages::DropFileBitmap() {
  if (file_selected_) SelectObject(file_dc_, file_old_);
  file_selected_ = false;
  if (file_bitmap_) DeleteObject(file_bitmap_);
  file_bitmap_ = nullptr;
}

bool CSavePages::Step() {
  if (failed_ || done_ >= Total() || !page_dc_) return false;
  const int w = done_;
  const int k = w % per_file_;
  if (k == 0) StartFile();
  // The page: a white sheet with a one-pixel frame (the fresh DC's pen and brush), then
  // the page's drawing.
  CPageState state = renderer_->DrawState();
  renderer_->RestorePageState(pages_[static_cast<size_t>(w)], state);
  Rectangle(page_dc_, 0, 0, paper_width_, -paper_height_);
  bool last = false;
  if (FAILED(renderer_->DrawPage(page_dc_, &last, state))) {
    failed_ = true;
    return false;
  }
  if (!skipping_file_ && !direct_) {
    // The copy in device pixels: both DCs share the mapping, so this is the same copy.
    const int page_mode = SetMapMode(page_dc_, MM_TEXT), file_mode = SetMapMode(file_dc_, MM_TEXT);
    StretchBlt(file_dc_, 0, k * out_.cy, out_.cx, out_.cy, page_dc_, 0, 0, page_px_.cx, page_px_.cy,
               SRCCOPY);
    SetMapMode(page_dc_, page_mode);
    SetMapMode(file_dc_, file_mode);
    MetricMapping(page_dc_);
    MetricMapping(file_dc_);
  }
  ++done_;
  if (k + 1 == per_file_ || done_ == Total()) {
    if (!skipping_file_) {
      if (file_selected_) SelectObject(file_dc_, file_old_);
      file_selected_ = false;
      Job job;
      job.path = PathOf(NumberedFileName(base_, extension_, file_number_, files_));
      {
        // At most two files wait for the writer; a third waits here for room.
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return jobs_.size() < kWaitingFiles; });
        if (!spares_.empty()) {
          job.dib = std::move(spares_.back());
          spares_.pop_back();
        }
      }
      if (!CDibWriter::CaptureDib(direct_ ? page_bitmap_ : file_bitmap_, bits_, &job.dib)) {
        ShowError(job.path + ": the picture cannot be read");
      } else {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        wake_.notify_one();
      }
    }
    skipping_file_ = false;
  }
  return done_ < Total();
}

void CSavePages::Finish() {
  DropFileBitmap();
  if (writer_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
      wake_.notify_one();
    }
    writer_.join();
  }
  if (page_bitmap_) {
    SelectObject(page_dc_, page_old_);
    DeleteObject(page_bitmap_);
    page_bitmap_ = nullptr;
  }
  if (page_dc_) DeleteDC(page_dc_);
  if (file_dc_) DeleteDC(file_dc_);
  page_dc_ = file_dc_ = nullptr;
}

CSaveResult CSavePages::Result() const {
  std::lock_guard lock(mutex_);
  return result_;
}

void CSavePages::ShowError(const std::string& text) {
  {
    std::lock_guard lock(mutex_);
    result_.errors.push_back(text);
  }
  MessageBoxW(nullptr, plat::utf8::ToUtf16(text).c_str(), u"Error", MB_OK);
}

void CSavePages::WriterLoop() {
  while (true) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return closing_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      room_.notify_one();
    }
    std::error_code ec;
    const fs::path target = fs::absolute(job.path, ec);
    // A folder typed or chosen in the dialog is made (from the absolute path); a name from
    // script goes only into a folder that exists.
    if (!script_path_) fs::create_directories(target.parent_path(), ec);
    std::string error;
    if (CDibWriter::WriteBitmapFile(job.dib, settings_.fileType, target.string(), settings_.quality,
                                    script_path_, &error)) {
      std::lock_guard lock(mutex_);
      result_.files.push_back(target.string());
    } else {
      ShowError(error);
    }
    // The buffer goes back for the next file's capture.
    std::lock_guard lock(mutex_);
    if (spares_.size() <= kWaitingFiles) spares_.push_back(std::move(job.dib));
  }
}
