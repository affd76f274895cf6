// The security control's provider table: which outside provider a KeyID names, how the
// provider is created (ProgID and the interface asked for at creation) and what a failure
// to create or start it does. The fixed rows come first; a deployment adds its own rows
// through the setting "security_providers".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"

// What Init does when a row's provider cannot be created, queried or started.
enum class ProviderFailure {
  kError,        // report the row's error id; Init fails
  kBoxSucceeds,  // a message box, no error recorded; Init answers S_OK
  kBoxFails,     // a message box, no error recorded; Init fails
};

struct SecurityProviderRow {
  std::u16string key;     // lower case, compared exactly with the lower-cased KeyID
  std::u16string progid;  // "LuUni.Lu<Provider>U.1"
  IID iid;                // asked for when the provider is created
  ProviderFailure failure;
  LONG error;  // reported for kError
};

// Error ids of the fixed rows: 59100 + 30 x (row - 1) for rows 1 to 10, 59400 for rows 11
// and 12. Rows added by the setting report 59400 as well.
constexpr LONG kErrProviderRowBase = 59100;
constexpr LONG kErrProviderRowStep = 30;
constexpr LONG kErrProviderDeployment = 59400;
constexpr size_t kFixedProviderRows = 14;

// The setting that adds rows: "key=ProgID" entries separated by ";" (blanks around either
// part ignored). Keys are lower-cased; an entry without "=", with an empty part, or beyond
// kMaxAddedProviderRows is skipped. Added rows ask for ILuSubSecurityU at creation.
constexpr std::string_view kSecurityProvidersSetting = "security_providers";
constexpr size_t kMaxAddedProviderRows = 64;

// The fixed rows, then the rows of the setting, in search order.
std::vector<SecurityProviderRow> SecurityProviderTable();

// The first row whose key equals key; null when none does.
const SecurityProviderRow* FindSecurityProvider(const std::vector<SecurityProviderRow>& table,
                                                std::u16string_view key);
