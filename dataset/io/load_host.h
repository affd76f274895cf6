// What the load road asks of the dataset control that owns it: its table, the properties
// that shape a request, the load state the control shares with its other loads (status,
// error, current row, the completion marks), and the notices to bound controls and script.
// The control implements it; the road never reaches into the control otherwise.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dataset/io/load_state.h"
#include "dataset/io/reply_frames.h"
#include "dataset/io/server_errors.h"
#include "interfaces/local_db.h"
#include "platform/com/types.h"
#include "platform/com/unknown.h"

class CDataTableSwitch;
class CDataBuffer;
class CImageRowStage;
struct CDataSettings;
namespace plat::web {
class ClientSite;
}

// The properties a load reads, taken once at the start of each Reset or Append.
struct CLoadSettings {
  bool logical = false;
  bool sync_load = false;
  bool cache_load = false;
  int protocol = 0;
  long timeout_ms = 120000;
  bool use_encrypt = false;
  std::u16string encrypt_method;
  bool send_uuid_key = false;
  bool run_time_check = false;
  bool use_filter = false;
  bool keep_encoding = false;     // "SyncUTFFlag"
  bool ignore_huge_file = false;  // "IgnoreHugeFile"
  bool size_over_check = false;
  std::u16string version;  // the Version property's text
  bool raw_save = false;   // "StartWriteBinary": the reply is saved, not decoded
  std::u16string raw_path;
  bool save_data = false;  // ExtProp "SaveData": the reply's bytes also go to a debug dump
};

inline constexpr int kImageRefused = 1;
inline constexpr int kImageLoadFailed = -1;

class IDataSetLoadHost {
 public:
  virtual ~IDataSetLoadHost() = default;

  virtual CDataTableSwitch& LoadTable() = 0;
  virtual plat::web::ClientSite* LoadSite() = 0;
  virtual CLoadSettings LoadSettings() = 0;
  // False in design mode (the ambient UserMode).
  virtual bool UserMode() = 0;

  // DataID as put, and the DataID property (rewritten to the request URL by a load).
  virtual std::u16string DataIdAsPut() = 0;
  virtual std::u16string DataId() = 0;
  virtual void SetDataId(std::u16string_view url) = 0;

  // Code pages: the page code page (asked from the container when it is 0; false when the
  // page asks for automatic selection, which the host has reported) and the reply encoding.
  virtual bool SettlePageCodePage(bool reset) = 0;
  virtual UINT PageCodePage() = 0;
  virtual void SetPageCodePage(UINT code_page) = 0;
  virtual LONG ReplyEncoding() = 0;
  virtual void SetReplyEncoding(LONG encoding) = 0;

  // Request keys: the X-UUID text, a new session key (kept by the host for deciphering)
  // with its RSA-wrapped Base64 form (empty when it cannot be made), and the deciphering
  // of a payload with the session key of the last Reset (false: left as it is).
  virtual std::u16string NewRequestKey() = 0;
  virtual std::string NewWrappedSessionKey() = 0;
  virtual bool DecryptPayload(std::vector<uint8_t>& bytes) = 0;
  // A message box owned by the control.
  virtual void ShowMessage(std::u16string_view text, std::u16string_view caption, UINT type) = 0;

  // Shared load state.
  virtual void SetStatus(LONG status) = 0;
  virtual void ClearError() = 0;
  virtual void SetErrorProperties(LONG code, std::u16string_view message) = 0;
  // ErrorCode := code, ErrorMsg := "[DSET-code] " + text (+ LF + detail).
  virtual void ReportError(int code, std::u16string_view detail, bool has_detail) = 0;
  virtual LONG RowPos() = 0;
  virtual void SetRowPos(LONG row) = 0;
  // The notices told, the result, the structure mark and the loaded URL (load_state.h).
  virtual CDataSetLoadState& LoadState() = 0;
  virtual CDataSetServerErrors& ServerErrors() = 0;

  // Notices: to the sinks, then to script, unless the name says which.
  virtual void NotifyLoadStarted() = 0;
  virtual void NotifyLayoutChanged(LONG columns) = 0;
  virtual void NotifyLoadProcess(LONG rows) = 0;
  virtual void SinksLoadCompleted(LONG rows) = 0;
  virtual void SinksRowPosChanged(LONG row) = 0;
  virtual void ScriptLoadCompleted(LONG rows) = 0;
  virtual void ScriptLoadError() = 0;
  virtual void ScriptRowPosChanged(LONG row) = 0;
  virtual void SinksRowsetChanged() = 0;
  virtual void ScriptRowsetChanged() = 0;

  // Loads a parsed image into the table (replace or append, part index): 0 on success,
  // 51021 or 59007 for the table's known refusals, kImageRefused for another refusal, and
  // kImageLoadFailed when the table has already failed the load itself (a size check). The
  // rows of `stage` (null for none) were read ahead from the same image and are taken first.
  virtual int LoadImageParts(CDataBuffer& parsed, bool append, int part, CImageRowStage* stage) = 0;
  // Settings of the buffer images the control reads.
  virtual const CDataSettings* ImageSettings() = 0;
  // IDataSetU::ClearAll: columns and rows removed, Status 1, its own notices.
  virtual void ClearAllWithNotices() = 0;

  // The steps that end a load: the spill store told that writing ended (false: it failed),
  // the filter pass (Huge mode's own filter unless `row_by_row`), the sort when SortExpr
  // has keys, and the subtotal rows rebuilt when SubsumExpr has entries (re-read when
  // `reparse`); the subtotal count.
  virtual bool FinishStoreWrite() = 0;
  virtual void FilterAfterLoad(bool row_by_row) = 0;
  virtual void SortAfterLoad() = 0;
  virtual void RebuildSubtotalRows(bool reparse, int* removed, int* built) = 0;
  // What identifies a row while rows are inserted and removed (null for none), and the
  // row's index again (-1 when it is gone).
  virtual const void* RowKey(LONG row) = 0;
  virtual LONG RowOfKey(const void* key) = 0;

  // Huge mode: the spill store of the DataID.
  virtual bool Huge() = 0;
  virtual bool StoreCacheValid() = 0;
  virtual bool StoreReloadColumns() = 0;
  virtual void StoreSetFileName(std::u16string_view url) = 0;

  // The page element with that id (any letter case) that answers both interfaces of a local
  // database control; null when there is none.
  virtual plat::CComPtr<ILocalDBUDataBuf> FindLocalDb(std::u16string_view id) = 0;

  // A logical dataset rebuilds its table from its source dataset.
  virtual HRESULT ResetLogical() = 0;
};
