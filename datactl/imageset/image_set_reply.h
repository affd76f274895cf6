// The image set's replies: how the kind of a reply is told from its first bytes, and how a
// single reply (a status block and one buffer image), a multi-part reply (a run of such
// records) or a frame reply (data frames) becomes one merged buffer image that loads into
// the picture table. Pure functions of the bytes, so the parser is fuzzed on its own.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/buffer_image.h"
#include "platform/com/types.h"

// Message ids of the image set (catalogue texts; ErrorMsg holds the bare text).
enum ImageSetMessage : LONG {
  kImgNoReplyKind = 30024,
  kImgBadStatus = 30025,
  kImgUnknownKind = 30027,
  kImgBadTotal = 30028,
  kImgShortBody = 30029,
  kImgShortRecord = 30030,
  kImgRecordPastEnd = 30031,
  kImgNegativeStatus = 30032,
  kImgBadPartKind = 30033,
  kImgFrameIncomplete = 30034,
  kImgFrameType = 30035,
  kImgFrameInflate = 30036,
  kImgFrameLeftOver = 30037,
  kImgFrameFirstIsData = 30038,
  kImgTextEmptyLine = 30039,
  kImgTextFieldCount = 30040,
  kImgTextEmptyField1 = 30041,
  kImgTextEmptyField2 = 30042,
  kImgTextEmptyField3 = 30043,
  kImgNoMemory = 30044,
  kImgNoDownload = 30045,
  kImgLoading = 30046,
  kImgStartFailed = 30047,
};

enum class ReplyKind { kUndecided, kSingle, kMultiPart, kFrames };

// Deciding the kind from the bytes received so far. A reply that opens with 0xFF needs 23
// bytes; its status length N (offset 13) must be at least 10 and fit the bytes received, else
// *bad_status is set (the caller reports 30025 and tries again with the next chunk).
ReplyKind DecideReplyKind(std::span<const uint8_t> bytes, bool* bad_status);

// What parsing a reply came to. The status fields are those of the last status block read;
// the caller applies them before the error id.
struct ReplyOutcome {
  bool loaded = false;  // the merged image loaded into the table
  LONG error = 0;       // message id to report (with OnLoadError), 0 for none
  // OnLoadError without a new message (nothing was merged).
  bool load_error_without_message = false;
  std::optional<LONG> status_code;
  std::optional<std::string> status_message;  // bytes after the last ':', at most 2047
};

// Bounds on what a reply may make the parser allocate.
struct ReplyLimits {
  // Rows of all merged bodies together.
  int64_t max_rows = int64_t{1} << 24;
};

// Parses the reply by its kind into the table (cleared first by the caller). reply_code_page
// decides how a type 99 text is decoded (1200 UTF-16 after its mark, 65001 UTF-8, 1201 and
// 65000 refused, anything else the system ANSI code page).
ReplyOutcome ParseImageSetReply(ReplyKind kind, std::span<const uint8_t> reply, int reply_code_page,
                                CDataBuffer* table, const ReplyLimits& limits = {});

// The request URL that Reset makes of DataID: "X-UIClient=P40/I" and the version text go in
// front of the query unless the query already names the client (A to Z folded).
std::u16string RewriteDataUrl(std::u16string_view data_id, std::u16string_view version);
