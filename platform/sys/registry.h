// The registry: a tree of keys with typed values under four predefined roots, reached
// through the platform's Reg* calls with their return codes. Names of keys and values
// compare without regard to case. The tree lives in memory and, when the setting
// "registry_file" names a file, is loaded from and saved to that file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/types.h"
#include "platform/sys/last_error.h"

struct HKEY__;
using HKEY = HKEY__*;
using REGSAM = DWORD;

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(uintptr_t{0x80000000});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t{0x80000001});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t{0x80000002});
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(uintptr_t{0x80000003});

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_EXECUTE = KEY_READ;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Sub-key paths use "\" between names; a path may not start with "\".
LONG RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD options, REGSAM access, HKEY* result);
LONG RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD reserved, LPWSTR key_class, DWORD options,
                     REGSAM access, const void* security, HKEY* result, DWORD* disposition);
// A null or empty value name is the key's default value. With data null, *data_size gets
// the size; with a buffer too small, ERROR_MORE_DATA and *data_size gets the size.
LONG RegQueryValueExW(HKEY key, LPCWSTR value_name, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* data_size);
// Stores data_size bytes as given (a REG_SZ is expected to include its NUL).
LONG RegSetValueExW(HKEY key, LPCWSTR value_name, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD data_size);
LONG RegDeleteValueW(HKEY key, LPCWSTR value_name);
// Deletes a key without sub-keys (ERROR_ACCESS_DENIED when it has some). Handles still
// open on it then answer ERROR_KEY_DELETED.
LONG RegDeleteKeyW(HKEY key, LPCWSTR sub_key);
// Sub-keys in name order. *name_size is in characters: in, the buffer size including the
// NUL; out, the name's length without it.
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* name_size, DWORD* reserved,
                   LPWSTR key_class, DWORD* class_size, FILETIME* last_write_time);
// Values in the order they were first written.
LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR value_name, DWORD* value_name_size,
                   DWORD* reserved, DWORD* type, BYTE* data, DWORD* data_size);
LONG RegCloseKey(HKEY key);

namespace plat::registry {

// Reads a REG_SZ or REG_EXPAND_SZ value as text (up to its first NUL); nullopt when the
// key or value is missing or has another type.
std::optional<std::u16string> ReadString(HKEY root, std::u16string_view sub_key,
                                         std::u16string_view value_name);
std::optional<DWORD> ReadDword(HKEY root, std::u16string_view sub_key,
                               std::u16string_view value_name);
// Creates the key when needed and writes a REG_SZ (with its NUL) or a REG_DWORD.
LONG WriteString(HKEY root, std::u16string_view sub_key, std::u16string_view value_name,
                 std::u16string_view text);
LONG WriteDword(HKEY root, std::u16string_view sub_key, std::u16string_view value_name,
                DWORD value);

// Forgets the tree in memory; the next call starts again from the file, if any, or from
// the empty initial tree. Handles open at the time keep working on the old tree.
void Reset();

}  // namespace plat::registry
