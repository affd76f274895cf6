// Feeds arbitrary bytes to the broker's reading of a request as they arrive from a browser:
// the framing (length, codings, Host count), the request parser, the origin checks and the
// frame page a "?cmd=" query asks for. A request is complete, incomplete or refused, never
// read past its end, and a complete one holds its whole announced body; the frame page never
// lets the query's url out of its quoted attribute.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/broker/broker_connection.h"
#include "runtime/broker/frame_page.h"
#include "runtime/http/http_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  RequestFraming framing;
  RequestState state = ExamineRequest(text, &framing);
  if (state == RequestState::kRefused && (framing.status == 0 || framing.why.empty()))
    __builtin_trap();
  if (state != RequestState::kComplete) return 0;
  if (framing.head_end + framing.body_length > text.size()) __builtin_trap();
  CBrokerRequest request;
  CHttpClient::ParseRequest(text.substr(0, framing.head_end), request);
  if (request.body && request.body->size() > framing.head_end) __builtin_trap();
  static const BrokerAddress kAddress{{"127.0.0.1", "localhost"}, 50001};
  std::string why;
  int refusal = CheckRequestOrigin(request.headers, kAddress, &why);
  if (refusal != 0 && refusal != 400 && refusal != 403) __builtin_trap();
  if (refusal != 0 && why.empty()) __builtin_trap();
  if (request.parameter_flag) {
    // The query's url stays inside the frame's quoted src.
    const std::string page = FramePage(request, "127.0.0.1", kAddress.port);
    const size_t from = page.find("<iframe src='") + 13;
    const size_t to = page.find("' width=100%", from);
    if (to == std::string::npos || page.substr(from, to - from).find_first_of("<>'\"") !=
                                       std::string::npos)
      __builtin_trap();
  }
  return 0;
}
