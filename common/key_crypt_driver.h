// Binding of the outside keyboard-protection driver, which encrypts keystrokes between the
// keyboard and a registered window. The driver library "libnpkcrypt.so" is looked for in the
// folder named by the setting "npkcrypt_dir" (the driver's home, passed on to it); its
// version is that of the file the name resolves to ("libnpkcrypt.so.2010.10.6.1"), and it is
// bound by name at run time. Without it the controls work unprotected and show its error text.
#pragma once

#include <string>

#include "platform/com/types.h"

// Message with which the driver delivers a registered window's protected keystrokes.
constexpr UINT WM_NPK_CRYPT_KEY = 0x846;

// Last system errors the driver leaves behind when it cannot open.
constexpr DWORD NPK_ERROR_NOT_ADMIN = 0xE0010001;
constexpr DWORD NPK_ERROR_VERSION = 0xE0010002;
constexpr DWORD NPK_ERROR_COMPATIBILITY = 0xE0010003;

// The oldest driver the controls work with.
constexpr const WCHAR* kNpkMinimumVersion = u"2010.10.6.1";

class CKeyCryptDriver {
 public:
  CKeyCryptDriver() = default;
  ~CKeyCryptDriver() { Close(); }
  CKeyCryptDriver(const CKeyCryptDriver&) = delete;
  CKeyCryptDriver& operator=(const CKeyCryptDriver&) = delete;

  // Loads the library, hands it its folder, opens the driver in message mode. 1 when the
  // driver is open.
  int Open();
  // Closes the driver (when its handle is valid) and unloads the library.
  void Close();
  // Protects the window's keyboard input, delivered with WM_NPK_CRYPT_KEY; the driver's
  // result, 0 when it is not loaded.
  int RegisterCryptMsg(HWND window);
  // "NPK_ERROR=..." for the last failure; the caller frees it.
  BSTR GetErrorText() const;

  // Reads the version of the library file at path into the version text: 1 when the file
  // the path resolves to is named "<name>.so.<a>[.<b>[.<c>[.<d>]]]" with parts up to 65535.
  int GetFileVersion(const std::string& path);
  // Compares two dotted version texts part by part, blanks removed: -1, 0 or 1, or -2
  // when they have different numbers of parts.
  static int CompareVersion(LPCWSTR a, LPCWSTR b);

  static std::string LibraryFolder();
  static std::string LibraryPath();

  const std::u16string& VersionText() const { return version_; }
  bool VersionMismatch() const { return version_mismatch_; }
  bool IsLoaded() const { return library_ != nullptr; }
  INT Handle() const { return handle_; }

 private:
  using SetDrvPathFn = INT (*)(const char*);
  using OpenDriverFn = INT (*)();
  using RegCryptMsgFn = INT (*)(INT, HWND, UINT);
  using CloseDriverFn = INT (*)(INT);
  using SetUseMsgTypeFn = INT (*)(INT);

  int Load();
  void Unload();

  INT handle_ = 0;
  void* library_ = nullptr;
  std::u16string version_;
  bool version_mismatch_ = false;

  SetDrvPathFn set_drv_path_ = nullptr;
  OpenDriverFn open_driver_ = nullptr;
  RegCryptMsgFn reg_crypt_msg_ = nullptr;
  CloseDriverFn close_driver_ = nullptr;
  SetUseMsgTypeFn set_use_msg_type_ = nullptr;
};
