#pragma once
// The crash filter: with DebugOptions/ErrorHandling CatchUnhandled set,
// start-up installs QVTopLevelExceptionFilter for SIGSEGV, SIGBUS, SIGILL,
// SIGFPE and SIGABRT (beside the terminate handler, which logs and aborts and
// so reaches the filter through SIGABRT). On a crash it writes one line into
// the log, a crash report into a private folder, the message to standard
// error, and asks a supervisor process to start the program again; then the
// signal takes its default course and the process ends.
//
// A crashed process may hold any lock, the heap's and the log's included, so
// the handler only makes async-signal-safe calls: everything it needs (log
// path, crash folder descriptor, the ErrorHandling values, the UTC offset,
// the restart pipe, the last setup file) is prepared beforehand, and it takes
// no lock at all. The last setup file is copied here whenever it changes;
// the handler reads the copy without a lock.
//
// The restart runs no shell and no script: the supervisor (nuvexa_restart,
// beside the core library) is started at install with posix_spawn and holds
// the read end of a pipe. The handler writes one fixed-size record into it;
// the supervisor waits for this process to end, sleeps the delay and starts
// the program with its original arguments (see QVCrashRestart.h). When the
// filter is removed the pipe closes and the supervisor leaves.

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SQVCrashFilterSetup {
  // DebugOptions/ErrorHandling.
  int32_t logFileLevel = 0;
  int32_t saveErrorDump = 1;
  int32_t bShowErrorMessage = 0;
  int32_t bAutoRestartOnError = 1;
  int32_t autoRestartDelayMs = 2000;
  int32_t bLoadLastCalibOnAutoRestart = 1;
  // The log file; empty: no line.
  std::string logPath;
  // The private crash folder; empty: "Nuvexa/Crashes" below the per-user
  // data folder. Created owner-only; refused when it is no folder of this
  // user's or others may enter it.
  std::string crashFolder;
  // The supervisor program; empty: nuvexa_restart beside the module that
  // holds the core. Without one there is no restart.
  std::string supervisor;
  // The program to start again and its arguments (argv[0] first); empty:
  // this process's own (/proc/self/exe, /proc/self/cmdline).
  std::string program;
  std::vector<std::string> arguments;
  // Tests: a fixed local time (milliseconds since 1970 as the wall clock
  // shows them) instead of the clock.
  std::optional<int64_t> fixedLocalTimeMs;
};

// Installs the filter (again, after QVRemoveCrashFilter). 1 installed; 0 in
// a build with sanitizers, whose own handlers stay; -2 the handlers could
// not be installed. Problems that only cost a part (no crash folder, no
// supervisor) are described in *notes, one line each, and that part is off.
int QVInstallCrashFilter(const SQVCrashFilterSetup& setup, std::vector<std::string>* notes = nullptr);
// Gives the previous signal actions back and lets the supervisor go. 1 when
// the filter was installed.
int QVRemoveCrashFilter();
// False in a build with sanitizers.
bool QVCrashFilterAvailable();
bool QVCrashFilterInstalled();
// The supervisor's process id while the filter is installed; 0 without one.
pid_t QVCrashSupervisorPid();

// Keeps the crash filter's copy of the last setup file (null or empty: none).
// Called whenever the record changes.
void QVCrashFilterNoteLastSetupFile(const char* path);
// The copy as it stands (empty: none).
std::string QVCrashFilterLastSetupFile();

// The crash report's file name for a local time: "Nuvexa__YYMMDD_HHMMSS.txt".
std::string QVCrashReportName(int64_t localTimeMs);

// The filter itself (the form sigaction takes with SA_SIGINFO).
void QVTopLevelExceptionFilter(int signal, siginfo_t* info, void* context);
