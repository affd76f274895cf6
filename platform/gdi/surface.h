// Surfaces that device contexts draw into, the choice of backend, and the recording of
// drawing calls. A window owns a Surface and asks it for device contexts when it paints; a
// test reads its pixels or saves it as PNG, or reads the call log of a Recording.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/types.h"

namespace plat::gdi {

enum class Backend {
  kRecording,  // logs every call; fixed text metrics; no pixels
  kRaster,     // pixels through cairo, text through pango and fontconfig
};

// The backend of device contexts made without a surface (the screen DC, memory DCs of the
// screen): recording while a Recording is alive, else PLEXO_GDI_BACKEND ("recording" or
// "raster"), else raster.
Backend DefaultBackend();

// The backend a device context draws on (the default for an unknown handle).
Backend BackendOf(HDC dc);

// While alive, device contexts created on the recording backend log their calls here, one
// line each: the call's name and arguments, with DCs and objects named in order of first
// appearance (dc1, pen1, brush2, ...; stock objects by their names) and texts quoted.
// Recordings nest; the innermost receives.
class Recording {
 public:
  Recording();
  ~Recording();
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  const std::vector<std::string>& Calls() const;
  // The calls joined by newlines (with a final one when not empty).
  std::string Text() const;
  void Clear();

  struct State;

 private:
  std::shared_ptr<State> m_state;
};

// Device contexts of windows come from the window layer, which registers the call that
// makes one here: GetDC of a window asks it (without one, a window has no device context).
using WindowDcProvider = HDC (*)(HWND window);
void SetWindowDcProvider(WindowDcProvider provider);

// A drawing surface of a fixed size in device pixels (32 bits, white when made), owned by
// a window or a program. Its device contexts draw into it on its backend.
class Surface {
 public:
  Surface(int width, int height, Backend backend = DefaultBackend());
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  int Width() const;
  int Height() const;
  Backend GetBackend() const;
  // Changes the size, keeping the pixels that still fit (new ones white).
  void Resize(int width, int height);

  // A new device context over the surface, released with ReleaseDC or DeleteDC. Its
  // device origin is at origin (a child window's place), and drawing never leaves clip
  // (device units of the surface, e.g. the update region); the DC's own clipping narrows
  // inside it.
  HDC CreateDC();
  HDC CreateDC(POINT origin, const RECT& clip);

  // The surface's pixels as a bitmap handle (for blits into other surfaces, or reading).
  HBITMAP Bitmap() const;
  // Writes the pixels as PNG (through a temporary file, renamed); false with a reason in
  // *error when the backend has no pixels or the file cannot be written.
  bool SavePng(const std::string& path, std::string* error = nullptr) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace plat::gdi
