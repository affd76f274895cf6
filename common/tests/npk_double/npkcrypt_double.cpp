// Test double of the keyboard-protection driver library: exports the driver's entry points,
// records every call in a log and opens with a handle the test chooses. Built in variants
// that lack NPKCloseDriver or NPKSetUseMsgType to exercise the binding's refusals.
#include <string>

// The window handle's type as the driver's callers declare it, so that a call through their
// function pointer type is a call of this function's own type.
struct HWND__;

namespace {
std::string g_log;
int g_open_result = 7;
}  // namespace

extern "C" {

__attribute__((visibility("default"))) const char* NPKDouble_Log() { return g_log.c_str(); }
__attribute__((visibility("default"))) void NPKDouble_Reset(int open_result) {
  g_log.clear();
  g_open_result = open_result;
}

__attribute__((visibility("default"))) int NPKSetDrvPath(const char* path) {
  g_log += std::string("SetDrvPath(") + (path ? path : "") + ");";
  return 1;
}
__attribute__((visibility("default"))) int NPKOpenDriver() {
  g_log += "OpenDriver;";
  return g_open_result;
}
__attribute__((visibility("default"))) int NPKRegCryptMsg(int handle, HWND__* window,
                                                          unsigned message) {
  g_log += "RegCryptMsg(" + std::to_string(handle) + "," +
           std::to_string(reinterpret_cast<unsigned long>(window)) + "," + std::to_string(message) +
           ");";
  return 1;
}
__attribute__((visibility("default"))) int NPKRegCryptWindowParent() { return 0; }
__attribute__((visibility("default"))) int NPKRegCryptWindowParentHTS() { return 0; }
__attribute__((visibility("default"))) int NPKSetSecOpt() { return 0; }
__attribute__((visibility("default"))) int NPKGetSecOpt() { return 0; }
__attribute__((visibility("default"))) int NPKGetWindowText() { return 0; }
__attribute__((visibility("default"))) int NPKGetWindowEditText() { return 0; }
#ifndef NPK_DOUBLE_WITHOUT_CLOSE
__attribute__((visibility("default"))) int NPKCloseDriver(int handle) {
  g_log += "CloseDriver(" + std::to_string(handle) + ");";
  return 1;
}
#endif
#ifndef NPK_DOUBLE_WITHOUT_USE_MSG_TYPE
__attribute__((visibility("default"))) int NPKSetUseMsgType(int type) {
  g_log += "SetUseMsgType(" + std::to_string(type) + ");";
  return 1;
}
#endif
}
