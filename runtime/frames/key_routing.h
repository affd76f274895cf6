// The key-map step of keyboard routing, shared by the runtime control (its own key maps) and
// by every frame (the frame's key maps): the keys held now are looked up and the bound script
// function runs. Also the release of the functions a key-map list's owner holds.
#pragma once

#include "runtime/host/key_map.h"

// Results of RunKeyMaps.
constexpr int kKeyMapNoMatch = 0;   // no key map with a function for the keys held
constexpr int kKeyMapContinue = 1;  // its function ran and the key goes on
constexpr int kKeyMapTaken = 2;     // its function ran and the key stops here

// Looks the keys held now up in the list (the table drops released keys first, so the count
// and the keys agree) and calls the function of the match without arguments.
int RunKeyMaps(const CKeyMapList& maps, CKeyStateTable& keys);

// For owners that hold one reference on each function: add, remove and clear with it.
int AddOwnedKeyMap(CKeyMapList& maps, std::u16string_view keys, int continue_flag,
                   IDispatch* function);
int RemoveOwnedKeyMap(CKeyMapList& maps, std::u16string_view keys);
void ClearOwnedKeyMaps(CKeyMapList& maps);
