// The state a dataset's loads share: whether the end of the running load has been told to
// the bound sinks and to script (each once per load), the load's result, whether the table
// itself ended the load (a size check), what kind of data the last load delivered, and the
// URL of the last load that ended successfully. The control owns it; its buffer loads and
// the load road read and write it.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/com/types.h"

// The dataset's Status property.
enum DataSetStatus : LONG {
  kDataSetStatusNone = 0,     // nothing loaded yet
  kDataSetStatusCleared = 1,  // cleared, or a load with nothing to load
  kDataSetStatusFailed = 2,
  kDataSetStatusLoading = 3,
  kDataSetStatusLoaded = 4,
};

// How the last buffer load delivered its data (ReceiveKind of the control).
enum class CReceiveKind : int {
  kNone = 0,
  kImage = 40,      // a whole buffer image (SetBuffer2)
  kMultiPart = 50,  // a part of a multi-part load (SetBufferMP)
};

class CDataSetLoadState {
 public:
  // The structure marks a load records: the reply's data structure, or its header line.
  static constexpr std::string_view kMarkImage = "4022";
  static constexpr std::string_view kMarkMultiPart = "50";
  static constexpr std::string_view kMarkText40 = "4.0";

  // A new load: the end not yet told, no error.
  void Begin() {
    ResetNotices();
    result_ = S_OK;
  }
  // The end of the load is to be told again (the result stays).
  void ResetNotices() { sinks_told_ = script_told_ = false; }
  // The end of the load has been told (or must not be told again) to both.
  void MarkTold() { sinks_told_ = script_told_ = true; }
  void MarkSinksTold() { sinks_told_ = true; }
  void MarkScriptTold() { script_told_ = true; }
  // True the first time in a load: the caller tells the sinks (script) now.
  bool TakeSinksNotice() { return !std::exchange(sinks_told_, true); }
  bool TakeScriptNotice() { return !std::exchange(script_told_, true); }
  bool SinksTold() const { return sinks_told_; }
  bool ScriptTold() const { return script_told_; }

  HRESULT Result() const { return result_; }
  bool Succeeded() const { return result_ == S_OK; }
  void Fail() { result_ = E_FAIL; }
  void SetResult(HRESULT result) { result_ = result; }

  // The table ended the load through the owner's FailLoad (it has reported its own error).
  void ClearTableFailed() { table_failed_ = false; }
  void SetTableFailed() { table_failed_ = true; }
  bool TableFailed() const { return table_failed_; }

  // The last buffer load's kind, with its structure mark.
  void SetReceiveKind(CReceiveKind kind) {
    receive_kind_ = kind;
    mark_ = kind == CReceiveKind::kImage ? kMarkImage : kMarkMultiPart;
  }
  CReceiveKind ReceiveKind() const { return receive_kind_; }
  // The record of the last data structure ("50", "4022", "4.0" or a header line).
  const std::string& StructureMark() const { return mark_; }
  void SetStructureMark(std::string_view mark) { mark_ = mark; }
  void ClearStructureMark() { mark_.clear(); }

  // The request URL of the last load that ended successfully.
  const std::u16string& LoadedId() const { return loaded_id_; }
  void SetLoadedId(std::u16string_view url) { loaded_id_ = url; }
  void ClearLoadedId() { loaded_id_.clear(); }

 private:
  bool sinks_told_ = false;
  bool script_told_ = false;
  HRESULT result_ = S_OK;
  bool table_failed_ = false;
  CReceiveKind receive_kind_ = CReceiveKind::kNone;
  std::string mark_;
  std::u16string loaded_id_;
};
