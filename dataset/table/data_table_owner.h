// What the data table asks of the dataset control that owns it, and of the page around it.
// The control implements both; tests and tools that use a table alone pass small stand-ins
// (or none: a table without an owner uses the defaults below and finds no page controls).
#pragma once

#include <string_view>
#include <vector>

#include "platform/com/types.h"

// Settings of the owning dataset control that the table reads while it writes its text forms.
class IDataTableOwner {
 public:
  virtual ~IDataTableOwner() = default;
  // The "FileUploadShareWrite" setting: files attached from URL cells may be read while
  // another program writes them.
  virtual bool FileUploadShareWrite() const = 0;
};

// The page that holds the dataset control, as far as URL cells name its controls: a cell that
// holds a bare element id attaches the buffer of that page control.
class IPageControlSource {
 public:
  virtual ~IPageControlSource() = default;
  // Result of ReadControlBuffer.
  static constexpr int kNotFound = 0;  // no element with that id, or it holds no data buffer
  static constexpr int kRead = 1;      // *content holds the control's buffer
  static constexpr int kOutOfMemory = -100;
  static constexpr int kFailed = -1;  // the control failed to give its buffer
  // Looks the element up by id (letters A to Z compare without case) and asks it for its
  // buffer: the binary form first and the text form when that fails.
  virtual int ReadControlBuffer(std::u16string_view id, std::vector<BYTE>* content) = 0;
};
