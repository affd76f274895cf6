// Apartments: a thread joins one with CoInitializeEx and leaves it with CoUninitialize. Every
// object here lives in the process and is called directly, so an apartment only counts its
// joins; the results follow the platform's (S_OK on the first join, S_FALSE on a further
// join of the same model, RPC_E_CHANGED_MODE on a join of the other model).
#pragma once

#include "platform/com/types.h"

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106);

HRESULT CoInitializeEx(void* reserved, DWORD model);
void CoUninitialize();
