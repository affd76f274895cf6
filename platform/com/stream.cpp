// Global memory blocks and streams over them.
#include "platform/com/stream.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

struct Block {
  std::vector<uint8_t> bytes;
  int locks = 0;
};

std::mutex g_mutex;
std::unordered_map<HGLOBAL, std::unique_ptr<Block>> g_blocks;

Block* Find(HGLOBAL handle) {
  auto it = g_blocks.find(handle);
  return it == g_blocks.end() ? nullptr : it->second.get();
}

// A block larger than this is refused (a stream of outside bytes never needs more).
constexpr SIZE_T kMaxBlock = SIZE_T{1} << 31;

class HGlobalStream : public plat::ComObject<IStream> {
 public:
  HGlobalStream(HGLOBAL block, bool owns) : m_block(block), m_owns(owns) {}

  HRESULT Read(void* out, ULONG size, ULONG* read) override {
    if (!out && size) return E_POINTER;
    std::lock_guard lock(g_mutex);
    Block* b = Find(m_block);
    if (!b) return E_HANDLE;
    ULONGLONG left = m_position < b->bytes.size() ? b->bytes.size() - m_position : 0;
    ULONG n = static_cast<ULONG>(std::min<ULONGLONG>(size, left));
    if (n) std::memcpy(out, b->bytes.data() + m_position, n);
    m_position += n;
    if (read) *read = n;
    return n == size ? S_OK : S_FALSE;
  }

  HRESULT Write(const void* data, ULONG size, ULONG* written) override {
    if (!data && size) return E_POINTER;
    std::lock_guard lock(g_mutex);
    Block* b = Find(m_block);
    if (!b) return E_HANDLE;
    ULONGLONG end = m_position + size;
    if (end > kMaxBlock) return STG_E_MEDIUMFULL;
    if (end > b->bytes.size()) b->bytes.resize(static_cast<size_t>(end));
    if (size) std::memcpy(b->bytes.data() + m_position, data, size);
    m_position = end;
    if (written) *written = size;
    return S_OK;
  }

  HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* position) override {
    std::lock_guard lock(g_mutex);
    Block* b = Find(m_block);
    if (!b) return E_HANDLE;
    LONGLONG base = origin == STREAM_SEEK_SET   ? 0
                    : origin == STREAM_SEEK_CUR ? static_cast<LONGLONG>(m_position)
                    : origin == STREAM_SEEK_END ? static_cast<LONGLONG>(b->bytes.size())
                                                : -1;
    if (base < 0) return STG_E_INVALIDFUNCTION;
    LONGLONG target;
    if (__builtin_add_overflow(base, move, &target) || target < 0) return STG_E_INVALIDFUNCTION;
    m_position = static_cast<ULONGLONG>(target);
    if (position) *position = m_position;
    return S_OK;
  }

  HRESULT SetSize(ULONGLONG size) override {
    if (size > kMaxBlock) return STG_E_MEDIUMFULL;
    std::lock_guard lock(g_mutex);
    Block* b = Find(m_block);
    if (!b) return E_HANDLE;
    b->bytes.resize(static_cast<size_t>(size));
    return S_OK;
  }

  HRESULT GetSize(ULONGLONG* size) override {
    if (!size) return E_POINTER;
    std::lock_guard lock(g_mutex);
    Block* b = Find(m_block);
    if (!b) return E_HANDLE;
    *size = b->bytes.size();
    return S_OK;
  }

 protected:
  ~HGlobalStream() override {
    if (m_owns) GlobalFree(m_block);
  }

 private:
  HGLOBAL m_block;
  bool m_owns;
  ULONGLONG m_position = 0;
};

}  // namespace

HGLOBAL GlobalAlloc(UINT, SIZE_T size) {
  if (size > kMaxBlock) return nullptr;
  auto block = std::make_unique<Block>();
  try {
    block->bytes.assign(size, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  auto handle = reinterpret_cast<HGLOBAL>(block.get());
  std::lock_guard lock(g_mutex);
  g_blocks.emplace(handle, std::move(block));
  return handle;
}

void* GlobalLock(HGLOBAL handle) {
  std::lock_guard lock(g_mutex);
  Block* b = Find(handle);
  if (!b) return nullptr;
  ++b->locks;
  // An empty block still has an address to hand out.
  if (b->bytes.empty()) b->bytes.reserve(1);
  return b->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL handle) {
  std::lock_guard lock(g_mutex);
  Block* b = Find(handle);
  if (!b || b->locks == 0) return FALSE;
  return --b->locks > 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL handle) {
  std::lock_guard lock(g_mutex);
  Block* b = Find(handle);
  return b ? b->bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL handle) {
  std::lock_guard lock(g_mutex);
  return g_blocks.erase(handle) ? nullptr : handle;
}

HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL delete_on_release, IStream** stream) {
  if (!stream) return E_POINTER;
  *stream = nullptr;
  if (!block) {
    block = GlobalAlloc(GMEM_MOVEABLE, 0);
    if (!block) return E_OUTOFMEMORY;
  } else {
    std::lock_guard lock(g_mutex);
    if (!Find(block)) return E_INVALIDARG;
  }
  auto object = plat::MakeComObject<HGlobalStream>(block, delete_on_release != FALSE);
  *stream = object.Detach();
  return S_OK;
}

namespace plat {
long LiveGlobalBlocks() {
  std::lock_guard lock(g_mutex);
  return static_cast<long>(g_blocks.size());
}
}  // namespace plat
