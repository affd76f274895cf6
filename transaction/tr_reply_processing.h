// The reply processing of a Post: the reply arrives in chunks (from the transfer) or whole
// (from a local database control) into a receive buffer; its kind is decided on the first
// bytes; complete data frames are decoded as soon as they are there and routed by type
// (result document, dataset, error table); 0xFF block replies are decoded block by block; a
// text reply is read at the end. What it finds lands in the control through ITrReplyHost.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/data_frame.h"
#include "platform/com/types.h"

// How the reply of a Post arrived (decided on its first bytes); the control hands output
// buffers over by it.
enum TrReplyKind : int {
  kTrReplyUndetermined = 0,
  kTrReplyText = 30,
  kTrReplyBlocks = 40,
  kTrReplyEnvelopedBlocks = 4022,
  kTrReplyFrames = 50,
};

// Errors of the reply processing (the control reports the positive number).
enum TrReplyError : long {
  kTrReplyOutOfMemory = 50013,
  kTrReplyEmptyFrame = 50014,
  kTrReplyServerFailure = 50015,
  kTrReplyBlockFailure = 50045,
  kTrReplyMissingField = 50074,
  kTrReplyBufferRefused = 50081,
  kTrReplyDecryptFailed = 51021,
  kTrReplyNoResultDocument = 53930,
  kTrReplyNoOutputEntry = 53950,
  kTrReplyBadResultDocument = 53990,
  kTrReplyBadErrorTable = 53991,
};

// Delivery answers that fail a dataset frame or block.
constexpr HRESULT kTrDeliveryNoBuffer = MakeHresult(0x80009001);
constexpr HRESULT kTrDeliveryRefused = MakeHresult(0x80009002);

// One row of the server's error table.
struct TrServerErrorEntry {
  std::u16string type, code, message;
};

// What the reply processing needs of the transaction control.
class ITrReplyHost {
 public:
  virtual ~ITrReplyHost() = default;
  // The error setter: ErrorCode, "[TRNS-%d] " text with the detail, OnFail once per Post.
  virtual void ReportError(long id, std::u16string_view detail) = 0;
  // The information setter: ErrorCode = code and ErrorMsg = message; without a message the
  // "[TRAN-%d] " text of the code. No event.
  virtual void ReportInformation(long code, std::optional<std::u16string> message) = 0;
  // ErrorCode and ErrorMsg set as they are, without an event.
  virtual void SetErrorCodeAndMessage(long code, std::u16string_view message) = 0;
  // Stores a dataset payload in the first output entry whose client dataset id equals the
  // name without regard to ASCII case; false when there is none.
  virtual bool StoreDataSet(std::string_view name, std::span<const uint8_t> bytes,
                            char position, char kind, int value) = 0;
  // Delivers the stored datasets to the page's datasets (per_frame: as frames arrive).
  virtual HRESULT DeliverDataSets(bool per_frame) = 0;
  // Positions the client dataset of a service on a row.
  virtual void MoveServiceToErrorRow(std::u16string_view service, long row) = 0;
  // Aborts, releases and forgets the current transfer.
  virtual void DropTransfer() = 0;
  // Writes a received chunk to the dump and capture files when they are on.
  virtual void RecordChunk(std::span<const uint8_t> bytes, bool local) = 0;
  // The control code page (for narrow messages) and the frame decryptor of the session key.
  virtual UINT ControlCodePage() const = 0;
  virtual bool DecryptPayload(std::vector<uint8_t>& bytes) = 0;
  // Loads a result document; false when it does not load. Adds its DataList names.
  virtual bool LoadResultDocument(std::u16string_view xml, std::vector<std::u16string>* names) = 0;
};

class CTrReplyProcessing {
 public:
  explicit CTrReplyProcessing(ITrReplyHost* host) : host_(host) {}

  struct Options {
    LONG transfer_code_page = -1;
    SHORT protocol = 0;
    bool send_data_header = false;
    // The receive buffer never holds more than this many bytes (50013 beyond).
    size_t max_buffer = size_t{1} << 30;
  };
  // A new Post: clears the reply state and marks the request in progress.
  void Begin(const Options& options);
  void End() { in_progress_ = false; }
  // The reply's encoding headers name the code page of its text payloads.
  void SetTransferCodePage(LONG code_page) { options_.transfer_code_page = code_page; }

  // A chunk of the current transfer's reply; null or 0 is the end of the reply.
  void OnReplyData(const uint8_t* bytes, size_t count);
  // The whole reply of a local database control, processed in one go: no end step (no 53930
  // check, a text reply is not interpreted) and "Result" and "0" compared without case.
  void OnLocalReply(const uint8_t* bytes, size_t count);

  TrReplyKind Kind() const { return kind_; }
  bool ReplyAccepted() const { return reply_accepted_; }
  bool FinalFrameSeen() const { return final_frame_; }
  bool ResultDocumentSeen() const { return result_document_; }
  const std::vector<std::u16string>& DataListNames() const { return data_list_; }
  const std::vector<std::u16string>& ErrorTableRows() const { return error_rows_; }
  const std::vector<TrServerErrorEntry>& ServerErrors() const { return server_errors_; }
  size_t BufferedBytes() const { return buffer_.size(); }

  // The server error lookups: type compared without case, entries in row order.
  long ServerErrorCount(std::u16string_view type) const;
  const TrServerErrorEntry* ServerError(std::u16string_view type, long index) const;

 private:
  void Process(const uint8_t* bytes, size_t count, bool local);
  bool Append(const uint8_t* bytes, size_t count);
  void DecideKind();
  void ProcessFrames(bool local);
  void ProcessBlocks();
  void EndOfReply();
  // Decodes the first frame and runs its type handler: the offset past it, or a negative code.
  int64_t ParseFrame(bool local);
  int LoadErrorTable(std::span<const uint8_t> payload);
  void ResultRow(bool local);
  bool ParseBlock(size_t* consumed);
  bool SetBlockStatus(long code, const std::optional<std::string>& message);
  void TextResult();
  std::u16string PayloadText(std::span<const uint8_t> payload, bool error_table) const;
  std::u16string Narrow(std::string_view text) const;
  void Drop();

  ITrReplyHost* host_;
  Options options_;
  bool in_progress_ = false;
  std::vector<uint8_t> buffer_;
  TrReplyKind kind_ = kTrReplyUndetermined;
  bool result_document_ = false;
  bool final_frame_ = false;
  bool reply_accepted_ = false;
  std::vector<std::u16string> data_list_;
  std::vector<std::u16string> error_rows_;
  std::vector<TrServerErrorEntry> server_errors_;
};
