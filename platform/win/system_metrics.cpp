// The metrics table: defaults by index, a setting per metric name, and overrides set in
// code by tests, read in that order (code, setting, default).
#include "platform/win/system_metrics.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "platform/sys/settings.h"

namespace {

struct Metric {
  int index;
  const char* name;
  int value;
};

constexpr Metric kMetrics[] = {
    {SM_CXSCREEN, "SM_CXSCREEN", 1920},     {SM_CYSCREEN, "SM_CYSCREEN", 1080},
    {SM_CXVSCROLL, "SM_CXVSCROLL", 17},     {SM_CYHSCROLL, "SM_CYHSCROLL", 17},
    {SM_CYCAPTION, "SM_CYCAPTION", 19},     {SM_CXBORDER, "SM_CXBORDER", 1},
    {SM_CYBORDER, "SM_CYBORDER", 1},        {SM_CXDLGFRAME, "SM_CXDLGFRAME", 3},
    {SM_CYDLGFRAME, "SM_CYDLGFRAME", 3},    {SM_CYVTHUMB, "SM_CYVTHUMB", 17},
    {SM_CXHTHUMB, "SM_CXHTHUMB", 17},       {SM_CXICON, "SM_CXICON", 32},
    {SM_CYICON, "SM_CYICON", 32},           {SM_CXCURSOR, "SM_CXCURSOR", 32},
    {SM_CYCURSOR, "SM_CYCURSOR", 32},       {SM_CYMENU, "SM_CYMENU", 19},
    {SM_CXFULLSCREEN, "SM_CXFULLSCREEN", 1920}, {SM_CYFULLSCREEN, "SM_CYFULLSCREEN", 1061},
    {SM_CYVSCROLL, "SM_CYVSCROLL", 17},     {SM_CXHSCROLL, "SM_CXHSCROLL", 17},
    {SM_CXMIN, "SM_CXMIN", 112},            {SM_CYMIN, "SM_CYMIN", 27},
    {SM_CXSIZE, "SM_CXSIZE", 18},           {SM_CYSIZE, "SM_CYSIZE", 18},
    {SM_CXFRAME, "SM_CXFRAME", 4},          {SM_CYFRAME, "SM_CYFRAME", 4},
    {SM_CXDOUBLECLK, "SM_CXDOUBLECLK", 4},  {SM_CYDOUBLECLK, "SM_CYDOUBLECLK", 4},
    {SM_CXEDGE, "SM_CXEDGE", 2},            {SM_CYEDGE, "SM_CYEDGE", 2},
    {SM_CXSMICON, "SM_CXSMICON", 16},       {SM_CYSMICON, "SM_CYSMICON", 16},
    {SM_CYSMCAPTION, "SM_CYSMCAPTION", 15}, {SM_CXMINIMIZED, "SM_CXMINIMIZED", 160},
    {SM_CYMINIMIZED, "SM_CYMINIMIZED", 24}, {SM_CXMAXIMIZED, "SM_CXMAXIMIZED", 1928},
    {SM_CYMAXIMIZED, "SM_CYMAXIMIZED", 1088}, {SM_CXMENUCHECK, "SM_CXMENUCHECK", 13},
    {SM_CYMENUCHECK, "SM_CYMENUCHECK", 13}, {SM_CXVIRTUALSCREEN, "SM_CXVIRTUALSCREEN", 1920},
    {SM_CYVIRTUALSCREEN, "SM_CYVIRTUALSCREEN", 1080}, {SM_CMONITORS, "SM_CMONITORS", 1},
};

struct Overrides {
  std::mutex mutex;
  std::map<int, int> values;
  // Moves under the mutex with every change of values.
  std::atomic<uint64_t> revision{1};
};

Overrides& GetOverrides() {
  static Overrides o;
  return o;
}

// A metric as the code overrides, the settings and the table give it.
int ReadMetric(int index) {
  if (auto v = plat::win::SystemMetricOverride(index)) return *v;
  for (const Metric& m : kMetrics) {
    if (m.index != index) continue;
    std::string setting = plat::settings::Get(std::string("metric.") + m.name);
    if (!setting.empty()) {
      char* end = nullptr;
      long v = std::strtol(setting.c_str(), &end, 10);
      if (*end == '\0') return static_cast<int>(v);
    }
    return m.value;
  }
  return 0;
}

// The metrics a thread read, each with the settings' and the overrides' counts it was read at:
// window frames and scroll bars ask for the same few metrics on every window made or moved,
// and the settings behind them (the environment among them) rarely change. Trivially
// destructible, so that a thread's or the process's ending may still ask.
constexpr int kKeptMetrics = SM_CMONITORS + 1;
struct KeptMetric {
  uint64_t settings = 0;  // 0: never read (both counts start at 1)
  uint64_t overrides = 0;
  int value = 0;
};
thread_local std::array<KeptMetric, kKeptMetrics> kept_metrics;

}  // namespace

int GetSystemMetrics(int index) {
  if (index < 0 || index >= kKeptMetrics) return ReadMetric(index);
  const uint64_t settings = plat::settings::Revision();
  const uint64_t overrides = GetOverrides().revision.load(std::memory_order_acquire);
  KeptMetric& kept = kept_metrics[static_cast<size_t>(index)];
  if (kept.settings != settings || kept.overrides != overrides)
    kept = KeptMetric{settings, overrides, ReadMetric(index)};
  return kept.value;
}

BOOL SystemParametersInfoW(UINT action, UINT, void* pvParam, UINT) {
  if (!pvParam) return FALSE;
  switch (action) {
    case SPI_GETWORKAREA:
      // The whole screen: no task bar takes a share of it here.
      *static_cast<RECT*>(pvParam) =
          RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
      return TRUE;
    case SPI_GETWHEELSCROLLLINES:
      *static_cast<UINT*>(pvParam) = 3;
      return TRUE;
    case SPI_GETKEYBOARDDELAY:
      *static_cast<int*>(pvParam) = 1;
      return TRUE;
    case SPI_GETKEYBOARDSPEED:
      *static_cast<DWORD*>(pvParam) = 31;
      return TRUE;
    default:
      return FALSE;
  }
}

UINT GetDoubleClickTime() { return 500; }

namespace plat::win {

void SetSystemMetric(int index, std::optional<int> value) {
  Overrides& o = GetOverrides();
  std::lock_guard lock(o.mutex);
  if (value) {
    o.values[index] = *value;
  } else {
    o.values.erase(index);
  }
  o.revision.fetch_add(1, std::memory_order_acq_rel);
}

std::optional<int> SystemMetricOverride(int index) {
  Overrides& o = GetOverrides();
  std::lock_guard lock(o.mutex);
  auto it = o.values.find(index);
  if (it == o.values.end()) return std::nullopt;
  return it->second;
}

ScopedSystemMetric::ScopedSystemMetric(int index, int value)
    : index_(index), previous_(SystemMetricOverride(index)) {
  SetSystemMetric(index, value);
}

ScopedSystemMetric::~ScopedSystemMetric() { SetSystemMetric(index_, previous_); }

}  // namespace plat::win
