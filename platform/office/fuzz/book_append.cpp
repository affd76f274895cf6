// Fuzz target: append mode over arbitrary bytes. The first byte picks .xls or .xlsx; the rest
// is the workbook on disk. When the book takes it, a sheet with a merged, formatted text and
// a number is added and the book saved; the result must load whole in the project's reader
// with one sheet more than the reader found in the input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/office/spreadsheet_book.h"
#include "platform/office/xls_book.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 20) return 0;
  const bool xlsx = data[0] & 1;
  static const std::string base = "/tmp/plexo-fuzz-append-" + std::to_string(getpid());
  const std::string in = base + (xlsx ? ".xlsx" : ".xls");
  const std::string out = base + "-out" + (xlsx ? ".xlsx" : ".xls");
  FILE* f = std::fopen(in.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  using namespace plat::office;
  auto book = Book::Create(xlsx ? BookType::kXlsx : BookType::kXls);
  if (book->Load(in)) {
    CXlsBook before;
    before.Load(in.c_str());
    Sheet* sheet = book->AddSheet(u"Fuzz added");
    if (sheet) {
      Font* font = book->AddFont();
      font->SetBold(true);
      Format* format = book->AddFormat();
      format->SetFont(font);
      format->SetNumFormat(book->AddCustomNumFormat(u"0.00"));
      sheet->WriteStr(0, 0, u"added", format);
      sheet->SetMerge(0, 1, 0, 1);
      sheet->WriteNum(2, 0, 1.5, format);
      if (book->Save(out)) {
        CXlsBook after;
        if (!after.Load(out.c_str()) || after.GetSheetCount() != before.GetSheetCount() + 1)
          __builtin_trap();
      }
    }
  }
  ::unlink(in.c_str());
  ::unlink(out.c_str());
  return 0;
}
