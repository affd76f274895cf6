// The host objects of runtime/base as conversion sees them: the resource handler behind the
// ${name} expander, the project manager behind the filter converter, and one call that
// installs them with the document fetcher and registers their classes.
#pragma once

#include <memory>

#include "runtime/convert/filter_converter.h"
#include "runtime/convert/var_expander.h"

// A VarResourceFactory: a new resource handler wrapped for the expander.
HRESULT MakeResourceVarSource(std::unique_ptr<IVarResourceSource>* out);
// A PlexoProjectManagerFactory: a new project manager wrapped for the filter converter.
HRESULT MakePlexoProjectManager(std::unique_ptr<IPlexoProjectManager>* out);

// Installs the blocking document fetcher and both factories, and registers the classes
// PlexoActiveStyle, ProjectManager and ResourceHandler with the class registry.
void InstallRuntimeHostObjects();
