// The key-map step of keyboard routing and the key maps whose owner holds their functions.
#include "runtime/frames/key_routing.h"

#include <vector>

#include "runtime/frames/frame_events.h"

int RunKeyMaps(const CKeyMapList& maps, CKeyStateTable& keys) {
  if (maps.Count() == 0) return kKeyMapNoMatch;
  const uint8_t* pressed = keys.GetPressedKeys();
  const KeyMapEntry* entry = maps.Find(pressed, keys.Count());
  if (!entry || !entry->function) return kKeyMapNoMatch;
  // The function may remove its own key map: what decides is read first.
  const bool go_on = entry->continue_flag != 0;
  plat::CComPtr<IDispatch> function(entry->function);
  CallScriptHandler(function, {});
  return go_on ? kKeyMapContinue : kKeyMapTaken;
}

int AddOwnedKeyMap(CKeyMapList& maps, std::u16string_view keys, int continue_flag,
                   IDispatch* function) {
  if (!maps.Add(keys, continue_flag, function)) return 0;
  if (function) function->AddRef();
  return 1;
}

int RemoveOwnedKeyMap(CKeyMapList& maps, std::u16string_view keys) {
  IDispatch* function = nullptr;
  if (!maps.Remove(keys, &function)) return 0;
  if (function) function->Release();
  return 1;
}

void ClearOwnedKeyMaps(CKeyMapList& maps) {
  std::vector<IDispatch*> functions;
  for (int i = 0; i < maps.Count(); ++i) {
    if (const KeyMapEntry* e = maps.At(i); e && e->function) functions.push_back(e->function);
  }
  maps.RemoveAll();
  for (IDispatch* f : functions) f->Release();
}
