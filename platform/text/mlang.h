// The language service's interfaces as the controls hold them: code-page information and
// font linking. No implementation is registered on this platform by default; holders of
// these interfaces work without them.
#pragma once

#include "platform/com/unknown.h"

struct IMultiLanguage : IUnknown {};
PLAT_INTERFACE_IID(IMultiLanguage, IUnknown, "275C23E1-3747-11D0-9FEA-00AA003F8646");

struct IMLangCodePages : IUnknown {};
PLAT_INTERFACE_IID(IMLangCodePages, IUnknown, "359F3443-BD4A-11D0-B188-00AA0038C969");

struct IMLangFontLink : IMLangCodePages {};
PLAT_INTERFACE_IID(IMLangFontLink, IMLangCodePages, "359F3441-BD4A-11D0-B188-00AA0038C969");

// The class of the language service.
constexpr CLSID CLSID_CMultiLanguage = plat::GuidFromLiteral("275C23E2-3747-11D0-9FEA-00AA003F8646");
