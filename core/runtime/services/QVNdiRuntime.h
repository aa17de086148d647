#pragma once
// The NDI run time, probed once when the core library is initialised. The
// core keeps the library and its function table for the NDI camera and
// output code and the NDI stream exports; start-up logs whether it was found
// and its version.
//
// The library is looked for only in trusted, absolute places: the program's
// own folder, then the system's library folders (root-owned). It is never
// loaded by bare name, and the run time's folder variable of the Windows
// product (NDI_RUNTIME_DIR_V4) is deliberately not consulted: a variable can
// point the core at any library. Absent, untrusted or failing to initialise,
// the run time is simply not available (state 0).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The head of the run time's function table, as its loader export returns
// it; the core calls only these three entries itself.
struct SQVNdiLibTableHead {
  bool (*initialize)();
  void (*destroy)();
  const char* (*version)();
};

struct SQVNdiRuntime {
  void* handle = nullptr;
  const SQVNdiLibTableHead* table = nullptr;
  // 1 when the run time was loaded and initialised, else 0.
  int32_t state = 0;
  // The file that was loaded; empty when none.
  std::filesystem::path loadedFrom;
  // Why the last candidate was not used (for the start-up log).
  std::string reason;

  // Tries the candidates in order; the first trusted library that exports the
  // loader and initialises wins. 1 available; 0 not available (nothing kept).
  int Load(const std::vector<std::filesystem::path>& candidates);
  // When available: the table's destroy entry, then the library is closed.
  // Harmless when nothing is loaded.
  void Release();
  // The run time's version text; empty when not available.
  std::string Version() const;
};

// The places looked at, in order: every absolute, never from the environment.
std::vector<std::filesystem::path> QVNdiCandidatePaths();

// The process's run time, probed by the library initialisation. The record
// changes only at initialisation and release.
const SQVNdiRuntime& QVGetNdiRuntime();
int32_t QVGetNdiState();

// A copy of what start-up logs about the run time.
struct SQVNdiInfo {
  int32_t state = 0;
  std::string loadedFrom;
  std::string version;
  std::string reason;
};
SQVNdiInfo QVGetNdiInfo();
// Called by the library initialisation and release only.
int QVLoadNdiRuntime(const std::vector<std::filesystem::path>& candidates);
void QVReleaseNdiRuntime();
