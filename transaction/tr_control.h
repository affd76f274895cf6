// The transaction control ("Transaction.LuLogicalTRU.1"): page script sets its properties and
// calls Post, which sends the page's datasets to a service of the application server (or to a
// local database control) and reports the outcome through ErrorCode, ErrorMsg, Status and the
// OnSuccess and OnFail events.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/msg_resource.h"
#include "interfaces/dataset.h"
#include "interfaces/local_db.h"
#include "interfaces/security.h"
#include "interfaces/transaction.h"
#include "platform/com/bstr.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch.h"
#include "platform/com/property_bag.h"
#include "platform/com/property_page.h"
#include "platform/web/container.h"
#include "platform/web/page_site_object.h"
#include "transaction/key_value.h"
#include "transaction/tr_reply_processing.h"
#include "transaction/tr_security_link.h"
#include "transaction/tr_transfer.h"

constexpr CLSID CLSID_LuLogicalTRU = plat::GuidFromLiteral("B4D2E6F8-0A1C-4E3B-8D5F-7A9C1E3B5D70");
constexpr std::u16string_view kLuLogicalTRUProgID = u"Transaction.LuLogicalTRU.1";
constexpr CLSID CLSID_LuLogicalTRUPropPage =
    plat::GuidFromLiteral("3EBD5F21-6244-4917-A0BB-95889A30D253");
HRESULT RegisterLuLogicalTRU();

// Error and result ids of the Post road.
enum TrError : long {
  kTrSuccess = 50000,
  kTrOutOfMemory = 50013,
  kTrGetBufferFailed = 50014,
  kTrNoServer = 50038,
  kTrNoAction = 50039,
  kTrNoKeyName = 50040,
  kTrNoMapping = 50041,
  kTrBadMapping = 50042,
  kTrDispatchFailed = 50044,
  kTrNothingToSend = 50052,
  kTrTransferFailed = 50076,
  kTrIncompleteReply = 50077,
  kTrAutoSelectCodePage = 50080,
  kTrNoBufferForOutput = 50081,
  kTrSessionKeyFailed = 51000,
  kTrParametersFailed = 51010,
  kTrEncryptFailed = 51020,
  kTrBufferRefused = 51021,
};

// Results of reading and delivering datasets that the Post road turns into errors.
constexpr HRESULT kTrNoBufferResult = MakeHresult(0x80009001);       // reply kind without buffers
constexpr HRESULT kTrBufferRefusedResult = MakeHresult(0x80009002);  // a dataset refused its buffer
constexpr HRESULT kTrEncryptFailedResult = MakeHresult(0x80009002);  // a dataset could not encrypt

// Status values.
enum TrStatus : long {
  kTrStatusNew = 0,
  kTrStatusSet = 1,
  kTrStatusFailed = 2,
  kTrStatusRunning = 3,
  kTrStatusDone = 4,
};

// One part of the request body: its name and its value bytes.
struct TrRequestPart {
  std::string name;
  std::vector<uint8_t> value;
  bool is_null = false;  // a value-less part (the fixed layout tells it from an empty one)
};

// The request of one Post as its mapping stage answers it: what KeyValue maps, and the parts'
// contents (or that they come from the page's datasets). The Post road decides from it.
struct TrMapping {
  bool valid = true;                   // KeyValue parsed (an invalid one has reported its error)
  bool new_syntax = true;              // parenthesised layout, else the legacy one
  int entries = 0;                     // entries (legacy: names) of the mapping
  bool has_input = false;              // some entry is an input entry
  bool changed = false;                // some input dataset reported changed rows
  std::vector<uint8_t> control_text;   // the "control" part (legacy: the names text)
  std::vector<uint8_t> dataset_block;  // the dataset block of the parenthesised layout
  std::vector<TrRequestPart> legacy_parts;  // the dataset parts of the legacy layout
  // The parts are read from the page's datasets when the Post builds them, and an accepted
  // reply's datasets are delivered back to them (the control's own mapping).
  bool from_datasets = false;
};

class CTrControl : public plat::ComObject<plat::DispatchImpl<CTrControl, ILogicalTrU>,
                                          IConnectionPointContainer, IPersistPropertyBag,
                                          ISpecifyPropertyPages, plat::web::PageSiteObject> {
 public:
  CTrControl();
  ~CTrControl() override;
  static std::span<const plat::DispMember<CTrControl>> DispMembers();

  // ---- ILogicalTrU ----
  HRESULT put_Text(BSTR value) override;
  HRESULT get_Text(BSTR* value) override;
  HRESULT Post() override;
  HRESULT get_Action(BSTR* value) override;
  HRESULT put_Action(BSTR value) override;
  HRESULT get_KeyName(BSTR* value) override;
  HRESULT put_KeyName(BSTR value) override;
  HRESULT get_KeyValue(BSTR* value) override;
  HRESULT put_KeyValue(BSTR value) override;
  HRESULT get_ServerIP(BSTR* value) override;
  HRESULT put_ServerIP(BSTR value) override;
  HRESULT get_ErrorCode(LONG* value) override;
  HRESULT get_ErrorMsg(BSTR* value) override;
  HRESULT get_StatusResetType(SHORT* value) override;
  HRESULT put_StatusResetType(SHORT value) override;
  HRESULT get_SendNullData(VARIANT_BOOL* value) override;
  HRESULT put_SendNullData(VARIANT_BOOL value) override;
  HRESULT get_Parameters(BSTR* value) override;
  HRESULT put_Parameters(BSTR value) override;
  HRESULT get_SSLFlag(VARIANT_BOOL* value) override;
  HRESULT put_SSLFlag(VARIANT_BOOL value) override;
  HRESULT get_SecurityID(BSTR* value) override;
  HRESULT put_SecurityID(BSTR value) override;
  HRESULT get_MakeSessionKey(VARIANT_BOOL* value) override;
  HRESULT put_MakeSessionKey(VARIANT_BOOL value) override;
  HRESULT get_Protocol(SHORT* value) override;
  HRESULT put_Protocol(SHORT value) override;
  HRESULT get_Version(BSTR* value) override;
  HRESULT get_SrvErrCode(BSTR type, LONG index, VARIANT* value) override;
  HRESULT get_SrvErrMsg(BSTR type, LONG index, BSTR* value) override;
  HRESULT get_SrvErrCount(BSTR type, LONG* value) override;
  HRESULT get_Compress(VARIANT_BOOL* value) override;
  HRESULT put_Compress(VARIANT_BOOL value) override;
  HRESULT get_TreatNoChangeAsError(VARIANT_BOOL* value) override;
  HRESULT put_TreatNoChangeAsError(VARIANT_BOOL value) override;
  HRESULT get_ParamEncode(VARIANT_BOOL* value) override;
  HRESULT put_ParamEncode(VARIANT_BOOL value) override;
  HRESULT get_Status(LONG* value) override;
  HRESULT get_StatusDetail(LONG* value) override;
  HRESULT get_Name(BSTR* value) override;
  HRESULT put_Name(BSTR value) override;
  HRESULT get_Capture(VARIANT_BOOL* value) override;
  HRESULT put_Capture(VARIANT_BOOL value) override;
  HRESULT get_ExtProp(BSTR name, BSTR parameter, BSTR* value) override;
  HRESULT put_ExtProp(BSTR name, BSTR parameter, BSTR value) override;
  HRESULT get_TimeOut(LONG* value) override;
  HRESULT put_TimeOut(LONG value) override;
  HRESULT AddNotifySink(IUnknown* sink) override;
  HRESULT RemoveNotifySink(IUnknown* sink) override;
  HRESULT Do(BSTR method, BSTR parameter) override;
  HRESULT get_PacketSecurity(VARIANT_BOOL* value) override;
  HRESULT put_PacketSecurity(VARIANT_BOOL value) override;
  HRESULT get_StandardCD(VARIANT_BOOL* value) override;
  HRESULT put_StandardCD(VARIANT_BOOL value) override;
  HRESULT get_UseEncrypt(VARIANT_BOOL* value) override;
  HRESULT put_UseEncrypt(VARIANT_BOOL value) override;
  HRESULT get_EncryptMethod(BSTR* value) override;
  HRESULT put_EncryptMethod(BSTR value) override;
  HRESULT get_RSAPK(BSTR* value) override;
  HRESULT put_RSAPK(BSTR value) override;
  HRESULT get_RunTimeCheck(VARIANT_BOOL* value) override;
  HRESULT put_RunTimeCheck(VARIANT_BOOL value) override;
  HRESULT get_SendUUIDKey(VARIANT_BOOL* value) override;
  HRESULT put_SendUUIDKey(VARIANT_BOOL value) override;
  HRESULT get_SyncLoad(VARIANT_BOOL* value) override;
  HRESULT put_SyncLoad(VARIANT_BOOL value) override;
  HRESULT get_SendDataHeader(VARIANT_BOOL* value) override;
  HRESULT put_SendDataHeader(VARIANT_BOOL value) override;
  HRESULT get_UUIDKeyType(LONG* value) override;
  HRESULT put_UUIDKeyType(LONG value) override;

  // ---- IConnectionPointContainer ----
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;
  // ---- IPersistPropertyBag ----
  HRESULT GetClassID(CLSID* clsid) override;
  HRESULT InitNew() override { return S_OK; }
  HRESULT Load(IPropertyBag* bag, IErrorLog* log) override;
  HRESULT Save(IPropertyBag* bag, BOOL clear_dirty, BOOL save_all) override;
  // ---- IOleObject (the page's site only) ----
  HRESULT GetUserClassID(CLSID* clsid) override { return GetClassID(clsid); }

  // ---- ISpecifyPropertyPages ----
  std::vector<CLSID> PropertyPageClsids() { return {CLSID_LuLogicalTRUPropPage}; }
  HRESULT GetPages(CAUUID* pages) override {
    return plat::AnswerPropertyPages(PropertyPageClsids(), pages);
  }

  // The reporters: an error sets Status 2, ErrorCode and "[TRNS-%d] " text, and fires OnFail
  // once per Post; a result sets ErrorCode and "[TRAN-%d] " text (or the detail alone with id
  // 0 or the plain form) and fires nothing.
  void ReportError(long id, std::u16string_view detail = {});
  void ReportResult(long id, std::u16string_view detail = {}, bool plain = false);

  // The stages that build and carry a Post's request; the control's own are the defaults. The
  // mapping stage parses KeyValue (the parts are then read from the page's datasets); the body
  // writer lays the parts out as the multipart request body in the layout the mapping chose
  // (nullopt when a part cannot be added); the transfer sends the body to the URL and answers
  // whether the reply was accepted, also when it fails (a failed transfer whose reply was
  // accepted still completes the Post). A test puts a stage of its own in place of one; null puts
  // the control's own back.
  using MappingStage = std::function<TrMapping(CTrControl&)>;
  using BodyWriter =
      std::function<std::optional<std::vector<uint8_t>>(const std::vector<TrRequestPart>&)>;
  using Transfer = std::function<HRESULT(std::u16string_view url, std::span<const uint8_t> body,
                                         bool* reply_accepted)>;
  void SetMappingStage(MappingStage stage);
  void SetBodyWriter(BodyWriter writer);
  void SetTransfer(Transfer transfer);

  // What the last Post produced: the parts, the body and the URL it went to.
  const std::vector<TrRequestPart>& RequestParts() const { return parts_; }
  const std::vector<uint8_t>& RequestBody() const { return body_; }
  const std::u16string& RequestUrl() const { return url_; }
  // The session key text of the last Post with UseEncrypt on, and its wrapped form.
  const std::string& SessionKey() const { return session_key_; }
  const std::string& WrappedSessionKey() const { return wrapped_session_key_; }
  // The reply bytes of the last Post that the local database answered.
  const std::vector<uint8_t>& LocalDbReply() const { return reply_; }
  UINT CodePage() const { return code_page_; }
  // The reply processing of the last Post (kind, flags, server error entries).
  const CTrReplyProcessing& ReplyProcessing() const;
  LONG TransferCodePage() const { return transfer_code_page_; }
  // The capture and dump options of Do and ExtProp.
  struct Capture {
    bool on = false;
    std::string path;  // as the page gave it; only its file name is used
  };
  const Capture& SendCapture() const { return send_capture_; }
  const Capture& ReceiveCapture() const { return receive_capture_; }
  bool SaveDataDump() const { return save_data_; }
  // Appends received bytes to the receive capture file when it is on (the reply processing).
  void CaptureReceived(std::span<const uint8_t> bytes) const;
  CTrSecurityLink* SecurityLink() const { return security_link_.get(); }
  // One zlib stream of the bytes at level 9; false when zlib fails.
  static bool DeflateBlock(std::span<const uint8_t> bytes, std::vector<uint8_t>* out);

  // ---- The KeyValue mapping ----
  // Parses KeyValue into the entry and info lists (or the legacy name list), reporting 50042
  // for a text that does not parse.
  void ParseKeyValue();
  // 1 when some entry binds that client dataset (any case) and has that status, else 0.
  int FindEntryState(int state, std::string_view client_id) const;
  bool KeyValueValid() const { return key_value_valid_; }
  bool NewSyntax() const { return new_syntax_; }
  const std::u16string& NormalisedKeyValue() const { return key_value_text_; }
  const std::vector<CTrDataSetEntry>& Entries() const { return entries_; }
  std::vector<CTrDataSetEntry>& Entries() { return entries_; }
  const std::vector<TrKeyValueInfo>& Infos() const { return infos_; }
  const CQuarnStrArray& LegacyNames() const { return legacy_names_; }

  // ---- The client datasets ----
  // Reads the input datasets of the page into the entries. S_OK, or E_FAIL (reported).
  HRESULT ReadInputs();
  // The dataset block: the E envelope of every input image.
  std::vector<uint8_t> BuildDataSetBlock() const;
  // After the reply: resets the input datasets (unless only_outputs) and hands the output
  // datasets their buffers. S_OK, E_FAIL, kTrNoBufferResult or kTrBufferRefusedResult.
  HRESULT DeliverOutputs(bool only_outputs);
  // Moves the dataset (by element id, or by its legacy service name) to its error row.
  void MoveToErrorRow(std::u16string_view client_id, LONG row);
  void MoveServiceToErrorRow(std::u16string_view service, LONG row);
  // Set by the reply processing.
  void SetReceiveKind(TrReplyKind kind) { receive_kind_ = kind; }

 private:
  struct SetFlags;
  void StatusSet() { status_ = kTrStatusSet; }
  void PutSetText(plat::CComBSTR& field, BSTR value, int saved_index);
  void ApplyCodePage();
  void OnPageSite(plat::web::ClientSite* site) override;
  bool ResolveAgainstPage();
  bool FindLocalDb(std::u16string_view id);
  // The control's own stages (the defaults of the stage slots).
  TrMapping MapKeyValue();
  std::optional<std::vector<uint8_t>> WriteMultipartBody(
      const std::vector<TrRequestPart>& parts) const;
  HRESULT TransferToServer(std::u16string_view url, std::span<const uint8_t> body,
                           bool* reply_accepted);
  // The parts of the control's own mapping, read from the page's datasets: false when the Post
  // stops (reported).
  bool BuildServiceParts(TrMapping* mapping);
  bool BuildLegacyParts(TrMapping* mapping);
  // Step 21 after an accepted reply: delivery to the page's datasets and the check that every
  // bound dataset was found (when the parts came from them). False when an error was reported.
  bool CompleteDelivery();
  // The "control" part's text (mapping, parameters, security segment). False when the Post
  // ends (reported).
  bool BuildControlText(std::vector<uint8_t>* text);
  // Parameters with each value encrypted by the security provider, as "name=<sealed>, ...":
  // A through its narrow form in the control code page, W through UTF-16. False when the
  // text has no item, an item more than one "=", or the provider fails.
  bool EncodeParametersA(std::u16string_view parameters, std::u16string* out);
  bool EncodeParametersW(std::u16string_view parameters, std::u16string* out);
  bool EntryBinds(const CTrDataSetEntry& entry, std::u16string_view element_id) const;
  bool SendsImage(const CTrDataSetEntry& entry) const;
  // A call by name on a dataset; a failure is reported as 50044 with the DISP_E_ text.
  HRESULT CallDataSet(IUnknown* dataset, std::u16string_view name, WORD flags,
                      std::initializer_list<plat::CComVariant> args, VARIANT* result);
  HRESULT ReadSyncData(IUnknown* dataset);
  HRESULT GetInputBuffer(IUnknown* dataset, size_t entry_index);
  HRESULT ResetDataSetStatus(IUnknown* dataset);
  HRESULT SetDataSetBuffer(IUnknown* dataset, const CTrDataSetEntry* entry);
  plat::CComPtr<IUnknown> FindDataSetObject(std::u16string_view id);
  HRESULT ReadLegacyInputs(std::vector<TrRequestPart>* parts);
  void ResetLegacyDatasets();
  void Send(bool* reply_accepted);
  // The server target: the transfer of the body to the URL; false when it did not start.
  bool StartTransfer(std::u16string_view url, std::span<const uint8_t> body);
  static void OnTransferTimeout(void* control, UINT id);
  // Step 17.6: the dataset block transformed and named by PacketSecurity, UseEncrypt and
  // Compress. False when an encryption failed.
  bool TransformBlock(std::vector<uint8_t> block, TrRequestPart* part);
  // The packet security of the security control: the block's Base64 text encrypted by the
  // provider, then deflated. False when a step fails.
  bool ProviderEncryptDataSet(std::span<const uint8_t> block, std::vector<uint8_t>* out);
  void Fail(long id, std::u16string_view detail = {}) { ReportError(id, detail); }
  void FireSuccess();
  void FireFail();
  std::u16string MessageText(long id) const;
  static std::u16string LocalTime();

  // Properties.
  plat::CComBSTR text_, action_, key_name_, key_value_, server_ip_, error_msg_, parameters_,
      security_id_, name_, encrypt_method_, rsapk_;
  LONG error_code_ = 0;
  SHORT status_reset_type_ = 0;
  VARIANT_BOOL send_null_data_ = 0;
  bool ssl_ = false;
  VARIANT_BOOL make_session_key_ = VARIANT_TRUE;
  SHORT protocol_ = 0;
  VARIANT_BOOL compress_ = 0;
  bool treat_no_change_as_error_ = false;
  VARIANT_BOOL param_encode_ = 0;
  LONG status_ = kTrStatusNew;
  VARIANT_BOOL capture_ = VARIANT_TRUE;
  LONG timeout_ = 120000;
  VARIANT_BOOL packet_security_ = 0;
  VARIANT_BOOL standard_cd_ = 0;
  VARIANT_BOOL use_encrypt_ = 0;
  bool run_time_check_ = false;
  bool send_uuid_key_ = false;
  bool sync_load_ = true;
  Capture send_capture_, receive_capture_;
  bool save_data_ = false;
  bool use_action_blank_ = false;
  bool send_data_header_ = false;
  LONG uuid_key_type_ = 1;

  // Save's flags: a property is written once a value that counts was put.
  std::array<bool, 12> saved_{};

  // State of the Post road.
  UINT code_page_ = 0;
  UINT msg_code_page_ = 0;
  LONG transfer_code_page_ = -1;
  plat::CComBSTR action_org_, parameters_org_;
  bool server_ip_given_ = false;
  bool changed_ = false;
  bool fail_fired_ = false;
  bool start_failed_ = false;
  bool local_db_ = false;
  std::u16string run_time_this_, run_time_last_;
  bool run_time_pending_ = false;
  std::string session_key_, wrapped_session_key_;
  std::vector<TrRequestPart> parts_;
  std::vector<uint8_t> body_;
  std::vector<uint8_t> reply_;
  std::u16string url_;

  // The mapping of the last Post.
  bool key_value_valid_ = false;
  bool new_syntax_ = false;
  std::u16string key_value_text_;
  std::vector<CTrDataSetEntry> entries_;
  std::vector<TrKeyValueInfo> infos_;
  CQuarnStrArray legacy_names_{CQuarnStrArray::kNameListCapacity};
  TrReplyKind receive_kind_ = kTrReplyUndetermined;

  plat::CComPtr<ILocalDBUDataBuf> local_db_buf_;
  plat::CComPtr<CTrSecurityLink> security_link_;
  plat::CComPtr<ILuSecurityU> security_;
  bool security_ready_ = false;
  std::vector<plat::CComPtr<ILogicalTrUNotify>> notify_sinks_;
  plat::ConnectionPointList points_;
  plat::ConnectionPoint<IDispatch>* events_ = nullptr;
  CMsgResource messages_;
  MappingStage mapping_stage_;
  BodyWriter body_writer_;
  Transfer transfer_;
  // What the running Post's mapping chose: the fixed body layout (the parenthesised KeyValue),
  // and whether the reply's datasets go back to the page's datasets.
  bool fixed_layout_ = true;
  bool from_datasets_ = false;

  // The reply road: the control as host of the reply processing and owner of its transfers.
  class ReplyLink;
  // Clears the reply state and makes the link for a new Post.
  void BeginReply();
  void ProcessLocalReply(std::span<const uint8_t> reply);
  bool LocalReplyAccepted() const;  // the reply-accepted flag of the reply processing
  void StartLocalWatchdog();
  // Stops the watchdog and drops the current transfer without hearing from it again.
  void EndReplyRoad();
  plat::CComPtr<CTrTransfer> TakeTransfer();
  // The reply dump of a Post with ExtProp "SaveData" on: its file made in the diagnostics
  // folder; false (no dump) when Action is empty or the file cannot be made.
  bool MakeDumpFileName();
  std::string dump_name_;
  std::unique_ptr<ReplyLink> reply_link_;
  std::mutex transfer_lock_;  // the watchdog's thread reads the current transfer
  CTrWatchdog watchdog_;
  plat::CComPtr<CTrTransfer> current_transfer_;
  bool request_in_progress_ = false;
};
