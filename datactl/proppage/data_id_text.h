// The image set page's DataID builder and splitter: a load URL made of a server, a web agent
// name, a parameter name ("quarn_dataid4" or "quarn_dataid"), a service id and input
// variables:
//   server "/" agent "?" parameter "=" service ["&" name "=" value]...
// "&", "=" and "%" inside the service id and the variables are written percent-encoded
// ("%26", "%3D", "%25") and read back decoded, so a value holding them survives the trip; a
// "%" that starts no such code stays as it is, so URLs written before read back unchanged.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct DataIdParts {
  std::u16string server;
  std::u16string agent;
  std::u16string parameter;  // the parameter name as written
  std::u16string service_id;
  std::vector<std::pair<std::u16string, std::u16string>> variables;
};

// Splits a DataID that holds "?quarn_dataid4" or "?quarn_dataid" (A to Z folded); false
// without either, or when a piece of the query does not hold exactly one "=" (the parts read
// before it stay filled).
bool SplitImageSetDataID(std::u16string_view text, DataIdParts* parts);

// The DataID of the parts: the base when server, agent, parameter and service id are all
// given (none when server, agent and service id are all empty), then "&" name "=" value for
// each variable up to the first one whose name or value is empty. Nothing (the DataID stays
// as it is) when the base parts are only partly given.
std::optional<std::u16string> BuildImageSetDataID(const DataIdParts& parts);

std::u16string EncodeDataIdValue(std::u16string_view value);
std::u16string DecodeDataIdValue(std::u16string_view value);
