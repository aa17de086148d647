// The core library Nuvexa64: the exported functions come from core_api,
// which is linked whole; Nuvexa64.map names what leaves the library.
//
// Loading the library runs its load step and unloading it (the process's
// end, or closing the library) the unload step (QVCoreInstance.h): a front
// end that never called QVTerminate still has its core stopped, within
// bounded waits, before the library's statics go.
#include "core/api/Nuvexa.h"
#include "core/api/QVCoreInstance.h"

namespace {

[[gnu::constructor]] void LoadNuvexa64() { QVLoadCoreLibrary(); }

[[gnu::destructor]] void UnloadNuvexa64() { QVUnloadCoreLibrary(kQVUnloadTimeoutMs); }

}  // namespace
