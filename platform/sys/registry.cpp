// The registry store: one tree behind one lock. Keys are shared so that a handle keeps
// its key alive after the key is deleted (and then answers ERROR_KEY_DELETED). Every
// change is written through to the registry file when one is configured.
#include "platform/sys/registry.h"
#include "support/endian.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/sys/files.h"
#include "platform/sys/settings.h"
#include "platform/sys/utf8.h"

namespace {

constexpr size_t kMaxFileSize = 64u << 20;
constexpr int kMaxDepth = 512;
constexpr uintptr_t kFirstRoot = 0x80000000;
constexpr std::array<std::u16string_view, 4> kRootNames = {
    u"HKEY_CLASSES_ROOT", u"HKEY_CURRENT_USER", u"HKEY_LOCAL_MACHINE", u"HKEY_USERS"};
constexpr size_t kLocalMachine = 2;
// The browser's key: its "Version" answers the browser version setting until written.
constexpr std::array<std::u16string_view, 3> kBrowserKeyPath = {u"SOFTWARE", u"Microsoft",
                                                                u"Internet Explorer"};
constexpr std::u16string_view kBrowserVersionValue = u"version";

std::u16string Fold(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& c : folded) {
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c += 0x20;
  }
  return folded;
}

struct Value {
  std::u16string name;
  DWORD type = REG_NONE;
  std::string data;
};

struct Key {
  std::u16string name;
  std::map<std::u16string, std::shared_ptr<Key>> children;  // by folded name
  std::vector<Value> values;
  Key* parent = nullptr;  // the owner while attached; null for roots and deleted keys
  int root = -1;          // index into kRootNames for a root
  bool deleted = false;

  Value* FindValue(std::u16string_view value_name) {
    std::u16string folded = Fold(value_name);
    for (Value& v : values) {
      if (Fold(v.name) == folded) return &v;
    }
    return nullptr;
  }
};

struct Handle {
  std::shared_ptr<Key> key;
  REGSAM access = 0;
};

// Registry file layout (all integers little-endian, names UTF-16LE without NUL):
//   offset 0   8 bytes  magic "PXREG" 00 01 00 (format version 1)
//   then the four roots in the order of kRootNames, each a key record:
//     u32 name length in UTF-16 units, name
//     u32 value count, then per value:
//       u32 name length, name, u32 type, u32 data length, data
//     u32 sub-key count, then the sub-key records
constexpr char kMagic[8] = {'P', 'X', 'R', 'E', 'G', 0, 1, 0};

void PutU32(std::string& out, uint32_t v) { support::AppendLE32(out, v); }

void PutName(std::string& out, std::u16string_view name) {
  PutU32(out, static_cast<uint32_t>(name.size()));
  for (char16_t c : name) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
}

void PutKey(std::string& out, const Key& key) {
  PutName(out, key.name);
  PutU32(out, static_cast<uint32_t>(key.values.size()));
  for (const Value& v : key.values) {
    PutName(out, v.name);
    PutU32(out, v.type);
    PutU32(out, static_cast<uint32_t>(v.data.size()));
    out += v.data;
  }
  PutU32(out, static_cast<uint32_t>(key.children.size()));
  for (const auto& [folded, child] : key.children) PutKey(out, *child);
}

// Reads the file image; every length is checked against what is left before use.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  bool U32(uint32_t& v) {
    if (bytes_.size() < 4) return false;
    v = support::LoadLE32(reinterpret_cast<const uint8_t*>(bytes_.data()));
    bytes_.remove_prefix(4);
    return true;
  }
  bool Name(std::u16string& name) {
    uint32_t n = 0;
    if (!U32(n) || bytes_.size() / 2 < n) return false;
    name.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
      name[i] = support::LoadLE16(reinterpret_cast<const uint8_t*>(bytes_.data()) + 2 * i);
    }
    bytes_.remove_prefix(2 * size_t{n});
    return true;
  }
  bool Bytes(std::string& data) {
    uint32_t n = 0;
    if (!U32(n) || bytes_.size() < n) return false;
    data.assign(bytes_.substr(0, n));
    bytes_.remove_prefix(n);
    return true;
  }
  bool Skip(std::string_view prefix) {
    if (bytes_.substr(0, prefix.size()) != prefix) return false;
    bytes_.remove_prefix(prefix.size());
    return true;
  }
  bool AtEnd() const { return bytes_.empty(); }

  bool KeyBody(Key& key, int depth) {
    uint32_t count = 0;
    if (depth > kMaxDepth || !U32(count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      Value v;
      if (!Name(v.name) || !U32(v.type) || !Bytes(v.data)) return false;
      if (key.FindValue(v.name)) return false;
      key.values.push_back(std::move(v));
    }
    if (!U32(count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      auto child = std::make_shared<Key>();
      if (!Name(child->name) || child->name.empty()) return false;
      child->parent = &key;
      if (!KeyBody(*child, depth + 1)) return false;
      if (!key.children.emplace(Fold(child->name), child).second) return false;
    }
    return true;
  }

 private:
  std::string_view bytes_;
};

class Store {
 public:
  static Store& Instance() {
    static Store store;
    return store;
  }

  std::mutex mutex;

  // Makes the tree follow the "registry_file" setting; called under the lock.
  void Sync() {
    std::string file = ConfiguredFile();
    if (initialized_ && file == file_) return;
    initialized_ = true;
    file_ = file;
    writable_ = true;
    for (size_t i = 0; i < roots_.size(); ++i) {
      roots_[i] = std::make_shared<Key>();
      roots_[i]->name = kRootNames[i];
      roots_[i]->root = static_cast<int>(i);
    }
    if (!file_.empty()) Load();
    Key* key = roots_[kLocalMachine].get();
    for (std::u16string_view name : kBrowserKeyPath) key = Child(*key, name, true);
  }

  void Reset() { initialized_ = false; }

  // The key a handle designates; null for an unknown handle.
  std::shared_ptr<Key> Resolve(HKEY hkey, REGSAM* access) {
    auto raw = reinterpret_cast<uintptr_t>(hkey);
    if (raw >= kFirstRoot && raw < kFirstRoot + roots_.size()) {
      if (access) *access = KEY_ALL_ACCESS;
      return roots_[raw - kFirstRoot];
    }
    auto it = handles_.find(raw);
    if (it == handles_.end()) return nullptr;
    if (access) *access = it->second.access;
    return it->second.key;
  }

  HKEY Open(std::shared_ptr<Key> key, REGSAM access) {
    uintptr_t raw = next_handle_;
    next_handle_ += 4;
    handles_.emplace(raw, Handle{std::move(key), access});
    return reinterpret_cast<HKEY>(raw);
  }

  bool Close(HKEY hkey) { return handles_.erase(reinterpret_cast<uintptr_t>(hkey)) == 1; }

  static Key* Child(Key& key, std::u16string_view name, bool create) {
    std::u16string folded = Fold(name);
    auto it = key.children.find(folded);
    if (it != key.children.end()) return it->second.get();
    if (!create) return nullptr;
    auto child = std::make_shared<Key>();
    child->name = name;
    child->parent = &key;
    Key* raw = child.get();
    key.children.emplace(std::move(folded), std::move(child));
    return raw;
  }

  static std::shared_ptr<Key> Shared(Key* key) {
    if (!key->parent) return nullptr;
    return key->parent->children.at(Fold(key->name));
  }

  static bool IsBrowserKey(const Key& key) {
    const Key* k = &key;
    for (size_t i = kBrowserKeyPath.size(); i-- > 0;) {
      if (!k || Fold(k->name) != Fold(kBrowserKeyPath[i])) return false;
      k = k->parent;
    }
    return k && k->root == static_cast<int>(kLocalMachine);
  }

  // Writes the whole tree through to the registry file, when there is one.
  void Save() {
    if (file_.empty() || !writable_) return;
    std::string image(kMagic, sizeof kMagic);
    for (const auto& root : roots_) PutKey(image, *root);
    size_t slash = file_.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
      plat::files::MakeFolders(file_.substr(0, slash), 0700);
    }
    if (!plat::files::WriteWhole(file_, image, 0600)) {
      std::fprintf(stderr, "registry: cannot write %s\n", file_.c_str());
    }
  }

 private:
  // The file named by "registry_file" (relative names live in the config folder). Under
  // the test runner only an absolute name set in code counts, so that tests never touch
  // the user's own registry.
  static std::string ConfiguredFile() {
    const bool testing = plat::settings::Testing();
    std::optional<std::string> name = testing ? plat::settings::FindInCode("registry_file")
                                              : plat::settings::Find("registry_file");
    if (!name || name->empty()) return {};
    if (name->front() == '/') return *name;
    if (testing) return {};
    std::string folder = plat::settings::ConfigFolder();
    return folder.empty() ? std::string() : folder + "/" + *name;
  }

  void Load() {
    std::optional<std::string> bytes = plat::files::ReadWhole(file_, kMaxFileSize);
    if (!bytes) {
      // A missing file is a new registry; anything else must not be overwritten blindly.
      if (errno != ENOENT) {
        writable_ = false;
        std::fprintf(stderr, "registry: cannot read %s; changes stay in memory\n", file_.c_str());
      }
      return;
    }
    Reader reader(*bytes);
    bool ok = reader.Skip(std::string_view(kMagic, sizeof kMagic));
    std::array<std::shared_ptr<Key>, 4> loaded;
    for (size_t i = 0; ok && i < loaded.size(); ++i) {
      loaded[i] = std::make_shared<Key>();
      loaded[i]->root = static_cast<int>(i);
      ok = reader.Name(loaded[i]->name) && Fold(loaded[i]->name) == Fold(kRootNames[i]) &&
           reader.KeyBody(*loaded[i], 0);
    }
    if (ok && reader.AtEnd()) {
      roots_ = loaded;
      return;
    }
    // Keep a damaged file as it is for whoever can repair it.
    writable_ = false;
    std::fprintf(stderr, "registry: %s is damaged; changes stay in memory\n", file_.c_str());
  }

  bool initialized_ = false;
  bool writable_ = true;
  std::string file_;
  std::array<std::shared_ptr<Key>, 4> roots_;
  std::unordered_map<uintptr_t, Handle> handles_;
  uintptr_t next_handle_ = 0x1000;
};

// Splits a sub-key path at "\" (empty parts are skipped); false for a leading "\".
bool SplitPath(LPCWSTR sub_key, std::vector<std::u16string_view>& parts) {
  if (!sub_key) return true;
  std::u16string_view path(sub_key);
  if (!path.empty() && path.front() == u'\\') return false;
  while (!path.empty()) {
    size_t sep = path.find(u'\\');
    std::u16string_view part = path.substr(0, sep);
    if (!part.empty()) parts.push_back(part);
    path.remove_prefix(sep == std::u16string_view::npos ? path.size() : sep + 1);
  }
  return true;
}

// The value as seen by readers: the stored one, or the browser version stand-in.
std::optional<Value> EffectiveValue(Key& key, std::u16string_view name) {
  if (Value* v = key.FindValue(name)) return *v;
  if (Fold(name) == kBrowserVersionValue && Store::IsBrowserKey(key)) {
    Value v{u"Version", REG_SZ, {}};
    std::u16string text = plat::settings::BrowserVersion();
    v.data.assign(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * 2);
    return v;
  }
  return std::nullopt;
}

std::vector<Value> EffectiveValues(Key& key) {
  std::vector<Value> values = key.values;
  if (!key.FindValue(kBrowserVersionValue) && Store::IsBrowserKey(key)) {
    values.push_back(*EffectiveValue(key, kBrowserVersionValue));
  }
  return values;
}

// Copies value data out with the sizing rules of the query calls.
LONG CopyData(const Value& v, DWORD* type, BYTE* data, DWORD* data_size) {
  if (type) *type = v.type;
  auto size = static_cast<DWORD>(v.data.size());
  if (!data) {
    if (data_size) *data_size = size;
    return ERROR_SUCCESS;
  }
  if (*data_size < size) {
    *data_size = size;
    return ERROR_MORE_DATA;
  }
  std::memcpy(data, v.data.data(), size);
  *data_size = size;
  return ERROR_SUCCESS;
}

// Resolves a handle under the lock with the access the call needs.
LONG Lookup(Store& store, HKEY hkey, REGSAM needed, std::shared_ptr<Key>& key,
            REGSAM* granted = nullptr) {
  REGSAM access = 0;
  key = store.Resolve(hkey, &access);
  if (granted) *granted = access;
  if (!key) return ERROR_INVALID_HANDLE;
  if (key->deleted) return ERROR_KEY_DELETED;
  if ((access & needed) != needed) return ERROR_ACCESS_DENIED;
  return ERROR_SUCCESS;
}

// The existing key that sub_key names below the handle's key (root), without creating any;
// *found is root itself for an empty path.
LONG FindKey(Store& store, HKEY hkey, LPCWSTR sub_key, std::shared_ptr<Key>& root, Key** found) {
  if (LONG rc = Lookup(store, hkey, 0, root); rc != ERROR_SUCCESS) return rc;
  std::vector<std::u16string_view> parts;
  if (!SplitPath(sub_key, parts)) return ERROR_BAD_PATHNAME;
  Key* k = root.get();
  for (std::u16string_view part : parts) {
    k = Store::Child(*k, part, false);
    if (!k) return ERROR_FILE_NOT_FOUND;
  }
  *found = k;
  return ERROR_SUCCESS;
}

LONG CopyName(std::u16string_view name, LPWSTR out, DWORD* out_size) {
  if (name.size() + 1 > *out_size) return ERROR_MORE_DATA;
  std::memcpy(out, name.data(), name.size() * sizeof(char16_t));
  out[name.size()] = u'\0';
  *out_size = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

}  // namespace

LONG RegOpenKeyExW(HKEY hkey, LPCWSTR sub_key, DWORD, REGSAM access, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Store& store = Store::Instance();
  std::lock_guard lock(store.mutex);
  store.Sync();
  std::shared_ptr<Key> key;
  Key* k = nullptr;
  if (LONG rc = FindKey(store, hkey, sub_key, key, &k); rc != ERROR_SUCCESS) return rc;
  *result = store.Open(k == key.get() ? key : Store::Shared(k), access);
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY hkey, LPCWSTR sub_key, DWORD, LPWSTR, DWORD, REGSAM access, const void*,
                     HKEY* result, DWORD* disposition) {
  if (!result || !sub_key) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Store& store = Store::Instance();
  std::lock_guard lock(store.mutex);
  store.Sync();
  REGSAM parent_access = 0;
  std::shared_ptr<Key> key;
  if (LONG rc = Lookup(store, hkey, 0, key, &parent_access); rc != ERROR_SUCCESS) return rc;
  std::vector<std::u16string_view> parts;
  if (!SplitPath(sub_key, parts)) return ERROR_BAD_PATHNAME;
  Key* k = key.get();
  int depth = 0;
  for (const Key* p = k->parent; p; p = p->parent) ++depth;
  bool created = false;
  for (std::u16string_view part : parts) {
    Key* next = Store::Child(*k, part, false);
    if (!next) {
      if (!(parent_access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
      // Deeper trees could not be read back from the registry file.
      if (depth >= kMaxDepth) {
        if (created) store.Save();
        return ERROR_INVALID_PARAMETER;
      }
      next = Store::Child(*k, part, true);
      created = true;
    }
    k = next;
    ++depth;
  }
  if (created) store.Save();
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = store.Open(parts.empty() ? key : Store::Shared(k), access);
  return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY hkey, LPCWSTR value_name, DWORD*, DWORD* type, BYTE* data,
                      DWORD* data_size) {
  if (data && !data_size) return ERROR_INVALID_PARAMETER;
  Store& store = Store::Instance();
  std::lock_guard lock(store.mutex);
  store.Sync();
  std::shared_ptr<Key> key;
  if (LONG rc = Lookup(store, hkey, KEY_QUERY_VALUE, key); rc != ERROR_SUCCESS) return rc;
  std::optional<Value> v = EffectiveValue(*key, value_name ? value_name : u"");
  if (!v) return ERROR_FILE_NOT_FOUND;
  return CopyData(*v, type, data, data_size);
}

LONG RegSetValueExW(HKEY hkey, LPCWSTR value_name, DWORD, DWORD type, const BYTE* data,
                    DWORD data_size) {
  if (!data && data_size != 0) return ERROR_INVALID_PARAMETER;
  Store& store = Store::Instance();
  std::lock_guard lock(store.mutex);
  store.Sync();
  std::shared_ptr<Key> key;
  if (LONG rc = Lookup(store, hkey, KEY_SET_VALUE, key); rc != ERROR_SUCCESS) return rc;
  std::u16string_view name = value_name ? value_name : u"";
  std::string bytes(reinterpret_cast<const char*>(data), data ? data_size : 0);
  if (Value* v = key->FindValue(name)) {
    v->type = type;
    v->data = std::move(bytes);
  } else {
    key->values.push_back(Value{std::u16string(name), type, std::move(bytes)});
  }
  store.Save();
  return ERROR_SUCCESS;
}

LONG RegDeleteValueW(HKEY hkey, LPCWSTR value_name) {
  Store& store = Store::Instance();
  std::lock_guard lock(store.mutex);
  store.Sync();
  std::shared_ptr<Key> key;
  if (LONG rc = Lookup(store, hkey, KEY_SET_VALUE, key); rc != ERROR_SUCCESS) return rc;
  Value* v = key->FindValue(value_name ? value_name : u"");
  if (!v) return ERROR_FILE_NOT_FOUND;
  key->values.erase(key->values.begin() + (v - key->values.data()));
  store.Save();
  return ERROR_SUCCESS;
}

LONG RegDeleteKeyW(HKEY hkey, LPCWSTR sub_key) {
  if (!sub_key) return ERROR_INVALID_PARAMETER;
  Store& store = Store::Instance();
  std::lock_guard lock(store.mutex);
  store.Sync();
  std::shared_ptr<Key> key;
  Key* k = nullptr;
  if (LONG rc = FindKey(store, hkey, sub_key, key, &k); rc != ERROR_SUCCESS) return rc;
  if (!k->parent || !k->children.empty()) return ERROR_ACCESS_DENIED;
  std::shared_ptr<Key> keep = Store::Shared(k);  // open handles may still hold it
  k->deleted = true;
  k->parent->children.erase(Fold(k->name));
  k->parent = nullptr;
  store.Save();
  return ERROR_SUCCESS;
}

LONG RegEnumKeyExW(HKEY hkey, DWORD index, LPWSTR name, DWORD* name_size, DWORD*, LPWSTR key_class,
                   DWORD* class_size, FILETIME* last_write_time) {
  if (!name || !name_size) return ERROR_INVALID_PARAMETER;
  Store& store = Store::Instance();
  std::lock_guard lock(store.mutex);
  store.Sync();
  std::shared_ptr<Key> key;
  if (LONG rc = Lookup(store, hkey, KEY_ENUMERATE_SUB_KEYS, key); rc != ERROR_SUCCESS) return rc;
  if (index >= key->children.size()) return ERROR_NO_MORE_ITEMS;
  const Key& child = *std::next(key->children.begin(), index)->second;
  if (LONG rc = CopyName(child.name, name, name_size); rc != ERROR_SUCCESS) return rc;
  if (class_size) {
    if (key_class && *class_size > 0) key_class[0] = u'\0';
    *class_size = 0;
  }
  if (last_write_time) *last_write_time = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

LONG RegEnumValueW(HKEY hkey, DWORD index, LPWSTR value_name, DWORD* value_name_size, DWORD*,
                   DWORD* type, BYTE* data, DWORD* data_size) {
  if (!value_name || !value_name_size || (data && !data_size)) return ERROR_INVALID_PARAMETER;
  Store& store = Store::Instance();
  std::lock_guard lock(store.mutex);
  store.Sync();
  std::shared_ptr<Key> key;
  if (LONG rc = Lookup(store, hkey, KEY_QUERY_VALUE, key); rc != ERROR_SUCCESS) return rc;
  std::vector<Value> values = EffectiveValues(*key);
  if (index >= values.size()) return ERROR_NO_MORE_ITEMS;
  const Value& v = values[index];
  if (LONG rc = CopyName(v.name, value_name, value_name_size); rc != ERROR_SUCCESS) return rc;
  return CopyData(v, type, data, data_size);
}

LONG RegCloseKey(HKEY hkey) {
  auto raw = reinterpret_cast<uintptr_t>(hkey);
  if (raw >= kFirstRoot && raw < kFirstRoot + kRootNames.size()) return ERROR_SUCCESS;
  Store& store = Store::Instance();
  std::lock_guard lock(store.mutex);
  return store.Close(hkey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

namespace plat::registry {
namespace {

// Owns an open key for the helpers below.
struct OpenKey {
  HKEY key = nullptr;
  ~OpenKey() {
    if (key) RegCloseKey(key);
  }
};

std::optional<Value> ReadValue(HKEY root, std::u16string_view sub_key,
                               std::u16string_view value_name) {
  OpenKey k;
  std::u16string path(sub_key), name(value_name);
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE, &k.key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  Value v;
  DWORD size = 0;
  if (RegQueryValueExW(k.key, name.c_str(), nullptr, &v.type, nullptr, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  v.data.resize(size);
  // The value may change between the two calls; a second sizing keeps this honest.
  while (RegQueryValueExW(k.key, name.c_str(), nullptr, &v.type,
                          reinterpret_cast<BYTE*>(v.data.data()), &size) == ERROR_MORE_DATA) {
    v.data.resize(size);
  }
  v.data.resize(size);
  return v;
}

LONG WriteValue(HKEY root, std::u16string_view sub_key, std::u16string_view value_name, DWORD type,
                const void* data, DWORD size) {
  OpenKey k;
  std::u16string path(sub_key), name(value_name);
  LONG rc = RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k.key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  return RegSetValueExW(k.key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
}

}  // namespace

std::optional<std::u16string> ReadString(HKEY root, std::u16string_view sub_key,
                                         std::u16string_view value_name) {
  std::optional<Value> v = ReadValue(root, sub_key, value_name);
  if (!v || (v->type != REG_SZ && v->type != REG_EXPAND_SZ)) return std::nullopt;
  std::u16string text(v->data.size() / 2, u'\0');
  std::memcpy(text.data(), v->data.data(), text.size() * 2);
  if (size_t nul = text.find(u'\0'); nul != std::u16string::npos) text.resize(nul);
  return text;
}

std::optional<DWORD> ReadDword(HKEY root, std::u16string_view sub_key,
                               std::u16string_view value_name) {
  std::optional<Value> v = ReadValue(root, sub_key, value_name);
  if (!v || v->type != REG_DWORD || v->data.size() != sizeof(DWORD)) return std::nullopt;
  DWORD value = 0;
  std::memcpy(&value, v->data.data(), sizeof value);
  return value;
}

LONG WriteString(HKEY root, std::u16string_view sub_key, std::u16string_view value_name,
                 std::u16string_view text) {
  std::u16string data(text);
  return WriteValue(root, sub_key, value_name, REG_SZ, data.c_str(),
                    static_cast<DWORD>((data.size() + 1) * sizeof(char16_t)));
}

LONG WriteDword(HKEY root, std::u16string_view sub_key, std::u16string_view value_name,
                DWORD value) {
  return WriteValue(root, sub_key, value_name, REG_DWORD, &value, sizeof value);
}

void Reset() {
  Store& store = Store::Instance();
  std::lock_guard lock(store.mutex);
  store.Reset();
}

}  // namespace plat::registry
