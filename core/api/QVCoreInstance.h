#pragma once
// The library's one core state and the library's load and unload steps.
//
// Load: the library statics (QVInitLibrary with the core's areas); nothing
// is written to disk. libNuvexa64 runs it from its constructor; a program
// that links core_api statically gets the same on its first QVInit. The core
// state itself is built by the first QVInit: its environment takes the
// process's folders (XDG, NUVEXA_COMMON_APPDATA) when it is built, and a
// front end may still set them in main, after the library was loaded.
//
// Nothing the library's statics or the unload use is destroyed by the run
// time at the process's end (every such object is built on first use and
// kept): when the process ends, the run time destroys a loaded library's
// static objects before it runs the library's destructor.
//
// Unload, in reverse: whatever still runs is stopped (a core the front end
// never stopped is shut down as QVTerminate would, every wait bounded by the
// time-out), the core state is destroyed (StopServices, then its areas in
// reverse order), and the library statics are released. libNuvexa64 runs it
// from its destructor, when the process ends or the library is closed. When
// a thread of the core did not end in time it was abandoned: it may still
// reach the core state and the statics, so both are left in place (never
// freed under it) and the unload says so on standard error and in the log.

#include <cstdint>

#include "core/environment/QVCoreState.h"

// What each agent, the message-window thread and the worker pool are given
// to end at unload.
inline constexpr uint32_t kQVUnloadTimeoutMs = 5000;

// The core state; built on first use when the load step has not run.
SQVCoreState& QVGetCoreState();
// Whether the core state exists.
bool QVHasCoreState();

// The load step; harmless when it has run.
void QVLoadCoreLibrary() noexcept;
// The unload step. 1 unloaded; 0 nothing was loaded; -1 threads of the core
// did not end in time and everything stays in place. Afterwards the load
// step (or a QVInit) builds everything anew.
int QVUnloadCoreLibrary(uint32_t timeoutMs = kQVUnloadTimeoutMs) noexcept;
