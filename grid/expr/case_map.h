// Simple (one-to-one) Unicode case mapping of the scripts with case that page texts carry:
// Latin (Basic, Latin-1, Extended-A), Greek, Cyrillic and the full-width Latin letters.
// Characters without a simple mapping are returned unchanged.
#pragma once

char16_t ToUpperSimple(char16_t c);
char16_t ToLowerSimple(char16_t c);
