// The runtime's own custom resources (type "RCKORVANE") and the browser's version text.
#pragma once

#include <memory>

#include "platform/com/types.h"
#include "platform/sys/resource.h"

class CSysHelper {
 public:
  static constexpr int kBuiltInPlexMap = 206;  // the built-in mapping table
  static constexpr int kDefaultScript = 208;   // the broker's default script

  // Copies the resource into a new heap array one byte larger than the resource (the
  // extra byte is 0; callers go by the size). Null, with size 0, when the resource is
  // missing or empty or memory runs out.
  static std::unique_ptr<char[]> LoadKorvaneResource(HMODULE module, int id, DWORD* size);

  // The value "Version" under HKEY_LOCAL_MACHINE "SOFTWARE\Microsoft\Internet Explorer"
  // as a new BSTR. 0 on success, 1 when the key or value cannot be read.
  static int GetIeVersion(BSTR* version);
  // The version text's leading number: the browser generation that the converter and the
  // filter choose their behaviour by; 6 when the version cannot be read.
  static int GetIeMajorVersion();
};
