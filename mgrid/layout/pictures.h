// The multi-row grid's own pictures (sort marks, indicator marks, editor buttons, check
// boxes and radio buttons), PNG resources drawn on pure green 0x00FF00, the key colour the
// grid leaves out. The engine loads each once and shares it read-only with the records.
#pragma once

#include "platform/gdi/types.h"

// A new 32-bit bitmap of the picture (the caller deletes it); null for an unknown id.
HBITMAP LoadMGridPicture(int id);
