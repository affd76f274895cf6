// The dataset's load road: Reset and Append build the request URL from DataID, download the
// reply (or take a cached spill store), decide what kind of reply arrives, decode it while it
// arrives (text replies line by line, data frames frame by frame with a compressed frame
// inflated as its bytes come, envelope blocks block by block, the buffer-image envelope at the
// end), end every load with filter, sort and
// subtotal rows, and tell bound controls and script in the documented order.
#pragma once

#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/timeout_timer.h"
#include "dataset/io/data_download.h"
#include "dataset/io/load_host.h"
#include "dataset/io/load_path.h"
#include "dataset/io/text_reply.h"
#include "platform/sys/message_loop.h"
#include "support/large_buffer.h"

// Reply kinds.
enum ReplyKind : int {
  kReplyUnknown = 0,
  kReplyText = 30,
  kReplyImageEnvelope = 40,
  kReplyFrames = 50,
  kReplyBlockEnvelope = 4022,
};

// Errors of the load road and its decoders.
enum LoadError : int {
  kErrLoadStart = 50012,
  kErrReceiveMemory = 50013,
  kErrReplyLayout = 50014,
  kErrReplyResult = 50015,
  kErrAppendAfterImage = 50016,
  kErrDownload = 50017,
  kErrTimeOut = 50073,
  kErrResultFields = 50074,
  kErrRedirect = 50075,
  kErrUrlTooLong = 50082,
  kErrBadMarker = 53905,
  kErrFrameDecoder = 53991,
};

// The setting that bounds a reply's size in bytes (default 1 GiB); a larger reply fails the
// load with kErrReceiveMemory.
inline constexpr std::string_view kMaxReplySetting = "dataset_max_reply_bytes";

// What the request URL is made of.
struct CRequestUrlParts {
  std::u16string data_id;      // DataID as the load starts from it
  std::u16string version;      // the Version text
  std::u16string request_key;  // the X-UUID text, empty for none
  std::string session_key;     // the wrapped session key (Base64), empty for none
};
// DataID, "?X-UIClient=P40/D" and the version unless the query already names the client,
// the query, "&X-UUID=" and the key (an earlier "&X-UUID=" item is replaced), and
// "&disposition=encryptdataset&Sessionkey=" with the key percent-encoded.
std::u16string BuildRequestUrl(const CRequestUrlParts& parts);

class CFrameInflater;
class CImageReadAhead;
class CImageRowStage;
class CDataBuffer;

class CDataSetLoadRoad : public IDataSetLoadPath,
                         private IDataDownloadOwner,
                         private ITextReplySink {
 public:
  explicit CDataSetLoadRoad(IDataSetLoadHost& host);
  ~CDataSetLoadRoad() override;

  HRESULT Reset() override;
  HRESULT Append() override;
  HRESULT ResetSubsum() override;
  HRESULT SetDataHeader(BSTR header) override;
  // The subtotal and group rows are built by the subtotal builder of this folder.
  void AbortDownload(bool timeout) override;
  bool Loading() const override { return loading_; }
  // The watchdog's thread and the transfer slot that every download of this road runs on.
  void Prepare() override;

  int ReplyKindNow() const { return reply_kind_; }

 private:
  HRESULT Start(bool append);
  HRESULT StartDownload(bool append, const std::u16string& url);
  void FailedStart(bool append, int code, std::u16string_view detail);
  bool CachedStoreLoad();
  // The "localdb://" road: the page's local database control answers with data frames.
  void LocalDbLoad(bool append, std::u16string_view source);

  // IDataDownloadOwner.
  void OnDownloadProgress(CDataDownload* download, ULONG status, LPCWSTR text) override;
  void OnDownloadResponse(CDataDownload* download, DWORD status, LPCWSTR headers) override;
  HRESULT OnDownloadData(CDataDownload* download, DWORD flags, DWORD total, const BYTE* data,
                         DWORD size) override;
  void OnDownloadStopped(CDataDownload* download, HRESULT result, LPCWSTR text) override;

  void OnChunk(DWORD flags, DWORD total, const BYTE* data, size_t size);
  // The received bytes not yet read, wherever they are, and all of them.
  std::span<const uint8_t> Unread() const {
    return where_ == Where::kCopied ? std::span<const uint8_t>(recv_.data() + recv_at_,
                                                               recv_.size() - recv_at_)
                                    : view_.subspan(recv_at_);
  }
  size_t ReceivedSize() const { return where_ == Where::kCopied ? recv_.size() : view_.size(); }
  void LeaveView();
  void StopKeeping();
  void DropConsumed();
  // The received bytes could not be held: the load fails as a reply too large does.
  void FailReceiveMemory();
  // Makes room once for the whole envelope block or data frame at the front of the received
  // bytes.
  void ReserveClaimed();
  // The raw save of a reply: into the private temporary folder under the file name of the
  // path given, written to a ".part" file that takes the name when the reply is complete.
  void OpenRawSave();
  void FinishRawSave(bool complete);
  void OnReplyEnd();
  void OnDownloadFailed(int code, std::u16string_view text);
  void DecideKind(bool at_end);
  // The same-origin rule on the reply's first bytes: false while they do not yet tell, or
  // when the reply is refused (the load has failed).
  bool CheckOrigin(bool at_end);
  void ReadFrames();
  void InflateFront();
  // The rows of the image at the front read ahead while it arrives: of the data frame being
  // inflated, of the envelope whose part letter is one of `letters`.
  void ReadAheadFrame();
  void ReadAheadEnvelope(std::string_view letters);
  // The read-ahead of the image a load at this point takes as its first part or a later one.
  CImageReadAhead& ReadAhead(bool first_part);

  void ReadBlocks(bool at_end);
  bool ReadImageEnvelope();
  void ProcessReceived(bool at_end);

  // Frames.
  int ReadFrame(size_t* consumed, bool local_db);
  int DecodeImagePayload(std::span<const uint8_t> payload);
  bool ReadTextFrame(std::span<const uint8_t> payload);
  void FailFrameRead(int result);
  void EvaluateResult(bool local_db);

  // Envelopes.
  bool ReadBlock(size_t* consumed);
  bool LoadPrefixedImage(std::span<const uint8_t> prefixed, bool append, int part);
  // The image (prefixed or a body) parsed by its read-ahead or whole; null when it does not
  // parse. The rows read ahead are in *stage (null for none).
  CDataBuffer* ParseImage(CDataBuffer& buffer, std::span<const uint8_t> image, bool prefixed,
                          bool first_part, CImageRowStage** stage);
  int FailEnvelope(int error_kind);

  // ITextReplySink.
  void OnConstantKeys(std::string_view items) override;
  HeaderAnswer OnHeaderLine(std::string_view line) override;
  void OnRow(std::string_view line) override;
  void OnResultLine(std::string_view line) override;

  // The ends of a load.
  void CommonEnd();
  int FailLoad(int code, std::u16string_view detail, bool has_detail = false);
  void FailureNotices(bool row_notices);
  bool SettleFirstRow(bool only_when_none);
  void LayoutNotices();
  void DropBuffer();
  void ReleaseDownload(bool abort);
  void StartWatchdog();
  static void OnTimeout(void* owner, UINT id);
  std::u16string RequestDetail() const;

  IDataSetLoadHost& host_;
  CLoadSettings settings_;
  bool loading_ = false;
  bool append_mode_ = false;
  int reply_kind_ = kReplyUnknown;
  // Where the received bytes are read: copied into recv_; in place in the download's run,
  // which view_ shows from its start during a notification of the download; or, for a text
  // reply, in the chunk that view_ shows.
  enum class Where { kCopied, kRun, kChunk };
  // Read bytes at the front of the run past which it is no longer kept, once they are half.
  static constexpr size_t kRunDropBytes = size_t{8} << 20;
  // The most bytes of a text reply in the download's run copied before they are read.
  static constexpr size_t kTextCopiedFirst = size_t{256} << 10;
  support::LargeBytes recv_;  // received bytes not yet consumed
  size_t recv_at_ = 0;   // consumed bytes at the front of recv_ (or of the view)
  Where where_ = Where::kCopied;
  std::span<const uint8_t> view_;
  int frame_count_ = 0;
  int block_count_ = 0;
  int last_packet_type_ = -1;
  bool block_loaded_ = false;
  bool local_db_ = false;
  bool origin_checked_ = false;
  std::unique_ptr<CTextReplyReader> text_reader_;
  // The front frame's inflate while the frame arrives; whether that frame is not inflated ahead.
  std::unique_ptr<CFrameInflater> inflater_;
  bool inflate_declined_ = false;
  // The image at the front read ahead (null while none is), and the one whose load is running.
  std::unique_ptr<CImageReadAhead> read_ahead_, loading_ahead_;
  std::string wide_carry_;  // a UTF-16 packet's bytes of an incomplete character
  std::u16string request_url_;
  std::FILE* raw_file_ = nullptr;
  std::string raw_target_;
  std::string dump_name_;  // the debug dump of ExtProp "SaveData", empty when none
  std::u16string timing_text_, last_timing_;
  bool send_timing_ = false;
  uint64_t max_reply_ = 0;
  uint64_t received_total_ = 0;

  CBindCallback* download_ = nullptr;  // counted reference
  // Made by Prepare; its transfer is aborted and its thread joined when the road goes.
  std::unique_ptr<plat::web::TransferSlot> transfer_;

  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  plat::MessageLoop::Poster page_thread_;
  bool has_page_thread_ = false;
  CTimeoutTimer watchdog_;  // last: stopped and joined before the members above go
};
