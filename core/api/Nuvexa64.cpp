// The core library Nuvexa64: the exported functions come from core_api,
// which is linked whole; Nuvexa64.map names what leaves the library.
#include "core/api/Nuvexa.h"
