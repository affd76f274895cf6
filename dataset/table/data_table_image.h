// The data table's side of the buffer image: it describes its columns as image column
// records, gives one image row per changed (or live) row with the status word that tells the
// receiver to insert, update or delete it, and loads the columns and rows of a parsed image.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "dataset/table/data_table.h"
#include "formats/buffer_image.h"

// What the image writers and the loader ask of the dataset control that owns the table.
class IDataImageOwner {
 public:
  virtual ~IDataImageOwner() = default;
  // Data code page, security provider and its ready flag; never null.
  virtual const CDataSettings* DataSettings() = 0;
  // True when the id is in the EncodeColumns list (exact, case-sensitive comparison).
  virtual bool IsEncodeColumn(std::u16string_view id) = 0;
  // The SizeOverCheck setting.
  virtual bool SizeOverCheck() = 0;
  // Answers whether a send-header request is pending (SetSendDataHeader) and clears it.
  virtual bool TakeSendDataHeader() = 0;
  // Ends the running load as failed with the error code and detail text.
  virtual void FailLoad(int code, std::u16string_view detail) = 0;
};

class CImageRowStage;

class CDataTableImage : public CDataTable {
 public:
  // Results of the image row writers.
  static constexpr int kImageEncryptFailed = -51020;
  static constexpr int kImageOutOfMemory = -100;
  static constexpr int kImageFileNotOpened = -10;
  static constexpr int kImageFailed = -1;
  // Errors of the size check of LoadFromImage.
  static constexpr int kErrorColumnSizeOver = 50085;
  static constexpr int kErrorTotalSizeOver = 50084;
  static constexpr int32_t kMaxColumnSize = 6144;
  static constexpr int32_t kMaxTotalSize = 8192;

  explicit CDataTableImage(IDataTableOwner* owner = nullptr,
                           IDataImageOwner* image_owner = nullptr);

  // Sets the image name and column records; the number of records, or -1 when the buffer
  // refuses them.
  int WriteColumnRecords(LPCWSTR name, UINT code_page, CDataBuffer* buffer);
  // One image row per change: deletes, then updates, then inserts. The number of rows
  // written, or a negative result of the row writers.
  int WriteChangeImage(LPCWSTR display_name, IPageControlSource* site, UINT code_page,
                       CDataBuffer* buffer, int use_update);
  // An insert row for every live row, URL contents embedded.
  int WriteAllRowsImage(LPCWSTR display_name, IPageControlSource* site, UINT code_page,
                        CDataBuffer* buffer);
  // Builds the columns (first part only) and appends every image row. 1 when all rows were
  // read, 0 when the load was refused or a row could not be read. With a stage that read the
  // first rows of this image while it arrived, those rows join the table as they were read
  // (when their records have the table's layout) and only the rest are read here.
  int LoadFromImage(CDataBuffer* buffer, UINT code_page, int32_t part, int32_t continuation,
                    CImageRowStage* stage = nullptr);
  // Part numbers of a load: the first builds the columns, a later one appends.
  static constexpr int32_t kFirstPart = 0;
  static constexpr int32_t kNextPart = 1;
  // The result of the last CDataBuffer::ReadRow of a load: the row's status word or the
  // failure code.
  int32_t LastReadCode() const { return last_read_code_; }

 private:
  friend class CRowSet;  // loads image rows into the row store in Huge mode
  friend class CImageRowStage;  // reads image rows ahead into records of the table's layout
  struct RowValues;
  // The size check and the columns of a load (built for a first part, else compared); false
  // when the load is refused.
  bool PrepareImageLoad(const CDataBuffer& buffer, UINT code_page, int32_t part,
                        int32_t continuation);
  // Appends the stage's rows, their records included, when they have this table's layout;
  // false (nothing taken) otherwise.
  bool TakeStagedRows(CImageRowStage& stage);

  UINT DataCodePage() const;
  UINT NameCodePage(UINT code_page) const;
  bool WideData() const;
  bool ProviderReady() const;
  bool Encoded(const CColumnInfo& c) const;
  int WritePasses(const std::vector<TextPass>& passes, LPCWSTR display_name,
                  IPageControlSource* site, UINT code_page, CDataBuffer* buffer);
  int WriteImageRow(const BYTE* record, int32_t status_word, bool embed, LPCWSTR display_name,
                    IPageControlSource* site, UINT code_page, RowValues* values,
                    CDataBuffer* buffer);
  // `room`: units of the text that may be read whatever its length (a cell's room).
  void TextValue(LPCWSTR text, UINT data_cp, UINT code_page, std::vector<BYTE>* out,
                 size_t room = 0) const;
  int EncodedValue(const BYTE* record, int column, UINT code_page, std::vector<BYTE>* out);
  // The three values of URL column `column`, the content's going to image column `at`.
  int UrlValues(LPCWSTR cell, bool embed, LPCWSTR display_name, IPageControlSource* site,
                UINT code_page, int column, int at, RowValues* values);
  int CheckImageSizes(const CDataBuffer& buffer);
  bool BuildColumnsFromImage(const CDataBuffer& buffer, UINT code_page);
  bool ColumnsMatchImage(const CDataBuffer& buffer, UINT code_page);
  // The value a CDataBuffer::ReadRow left in the image column `c` into cell `column` of a
  // record, through the table's cell writers.
  void LoadImageCell(const CBufferColumn& c, int column, BYTE* record, UINT code_page,
                     UINT data_cp);

  // Writes the values a CDataBuffer::ReadRow left in the buffer's columns into a zeroed record.
  // How each column reaches its cell is chosen once per load from the image type, the cell
  // type and the code pages; the common ones (numbers into their own type, texts into text
  // cells) are stored directly, every other through the cell writers.
  class ImageRowLoader {
   public:
    ImageRowLoader(CDataTableImage& table, const CDataBuffer& buffer, UINT code_page);
    void Load(BYTE* record);

   private:
    enum class How : uint8_t;
    struct Step {
      How how;
      int column;
      int32_t offset;  // of the cell in the record
      int32_t units;   // text cells: the most units stored
    };
    CDataTableImage& table_;
    const CDataBuffer& buffer_;
    UINT code_page_;
    UINT data_cp_;
    std::vector<Step> steps_;
  };

  IDataImageOwner* image_owner_ = nullptr;
  int32_t last_read_code_ = 0;
};
