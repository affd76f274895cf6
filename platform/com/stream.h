// Movable global memory blocks and the stream over one, as controls hand bytes to the
// picture loader: GlobalAlloc, GlobalLock/GlobalUnlock, GlobalSize, GlobalFree, and
// CreateStreamOnHGlobal with an IStream that reads, writes and seeks within the block.
#pragma once

#include "platform/com/unknown.h"

struct HGLOBAL__;
using HGLOBAL = HGLOBAL__*;

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;

// A block of size bytes (zeroed with GMEM_ZEROINIT); null when it cannot be had.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T size);
void* GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
SIZE_T GlobalSize(HGLOBAL block);
// Frees the block; null on success, the block itself on failure.
HGLOBAL GlobalFree(HGLOBAL block);

constexpr HRESULT STG_E_INVALIDFUNCTION = MakeHresult(0x80030001);
constexpr HRESULT STG_E_MEDIUMFULL = MakeHresult(0x80030070);

constexpr DWORD STREAM_SEEK_SET = 0;
constexpr DWORD STREAM_SEEK_CUR = 1;
constexpr DWORD STREAM_SEEK_END = 2;

struct ISequentialStream : IUnknown {
  virtual HRESULT Read(void* out, ULONG size, ULONG* read) = 0;
  virtual HRESULT Write(const void* data, ULONG size, ULONG* written) = 0;
};
PLAT_INTERFACE_IID(ISequentialStream, IUnknown, "0C733A30-2A1C-11CE-ADE5-00AA0044773D");

struct IStream : ISequentialStream {
  // Moves the position; the new position goes to *position when given.
  virtual HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* position) = 0;
  virtual HRESULT SetSize(ULONGLONG size) = 0;
  // The stream's size in bytes.
  virtual HRESULT GetSize(ULONGLONG* size) = 0;
};
PLAT_INTERFACE_IID(IStream, ISequentialStream, "0000000C-0000-0000-C000-000000000046");

// A stream over block (a new empty block when null); with delete_on_release the stream frees
// the block when its last reference goes.
HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL delete_on_release, IStream** stream);

namespace plat {
// Global blocks allocated and not yet freed (for leak checks in tests).
long LiveGlobalBlocks();
}  // namespace plat
