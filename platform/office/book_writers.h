// The three writers behind the book interface, one per file kind.
#pragma once

#include <memory>

#include "platform/office/spreadsheet_book.h"

namespace plat::office {

std::unique_ptr<Book> MakeXlsBook();
std::unique_ptr<Book> MakeXlsxBook();
std::unique_ptr<Book> MakeOdsBook();

// Writes all the bytes to a file descriptor; false when a write fails.
bool WriteAll(int fd, const void* data, size_t size);

}  // namespace plat::office
