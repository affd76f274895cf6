// An image's rows read while the image still arrives: into records of the layout the load
// gives the table, held outside the table so that it shows none of them before the whole
// image has been checked. LoadFromImage of that image then takes the rows read here and reads
// only those after them.
#pragma once

#include <cstdint>
#include <memory>

#include "dataset/table/data_table_image.h"
#include "formats/buffer_image.h"

class CImageRowStage {
 public:
  // `table`: the table that will load the image; its settings read the values.
  explicit CImageRowStage(const CDataTableImage& table);
  ~CImageRowStage();
  CImageRowStage(const CImageRowStage&) = delete;
  CImageRowStage& operator=(const CImageRowStage&) = delete;

  // Lays the records out from the image's columns, which `buffer` has read: as a first part
  // builds the table's columns, or else as the table's columns are now. False when the rows
  // are not read ahead: a column of an encoded type or a constant with a value (read only
  // from the whole image), or columns the table would not take. `buffer` must stay until the
  // stage goes; rows are read from it.
  bool Begin(CDataBuffer& buffer, UINT code_page, bool first_part);
  // Reads image row Count() + 1 from the buffer into a new record: false when it does not
  // read (the stage then takes no more rows).
  bool ReadNext();
  int32_t Count() const { return count_; }

  // How ReadWhole ended.
  enum class Whole : uint8_t {
    kStaged,    // `buffer` holds the image and the stage every row, for LoadFromImage
    kBroken,    // the image does not hold together: the whole parse refuses it as well
    kDeclined,  // not read here (`buffer` cleared, the stage not for a load): parse it whole
  };
  // An image that has arrived whole, read in one pass: `image` (prefixed, else a body as
  // ParseBodyMP takes it) parsed in place into `buffer` with each row checked as it is read,
  // and every row read into the stage, which has read no row before. The stage shows no row
  // before all have read, so a broken one refuses the image as whole as the parse does. The
  // bytes and `buffer` must stay until the stage goes.
  Whole ReadWhole(CDataBuffer& buffer, const BYTE* image, int32_t length, bool prefixed,
                  UINT code_page, bool first_part);

 private:
  friend class CDataTableImage;

  const CDataTableImage& table_;
  CDataTableImage rows_;  // the records and their list; never a table anyone sees
  std::unique_ptr<CDataTableImage::ImageRowLoader> loader_;
  CDataBuffer* buffer_ = nullptr;
  int32_t count_ = 0;
  int32_t taken_ = 0;  // the rows a table took
  int32_t last_code_ = 0;
  bool failed_ = false;
};
