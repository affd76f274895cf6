// Firing events of dispatch interfaces.

#include "platform/com/connection_point.h"

#include <vector>

namespace plat {

void FireDispatchEvent(EventSource<IDispatch>& sinks, DISPID id, std::span<const VARIANT> args) {
  sinks.Fire([&](IDispatch* sink) { DispatchCall(sink, id, DISPATCH_METHOD, args, nullptr); });
}

void FireDispatchEvent(EventSource<IDispatch>& sinks, DISPID id,
                       std::initializer_list<CComVariant> args) {
  std::vector<VARIANT> plain(args.begin(), args.end());
  FireDispatchEvent(sinks, id, std::span<const VARIANT>(plain));
}

}  // namespace plat
