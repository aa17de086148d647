#include "core/environment/QVCrashFilter.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "core/environment/QVCrashRestart.h"
#include "platform/fs/Folders.h"
#include "platform/fs/KnownFolders.h"
#include "platform/kernel/Thread.h"

extern char** environ;

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kSignalCount = std::size(kSignals);
constexpr size_t kPathBytes = 4096;
constexpr int kBacktraceFrames = 64;

// What the handler reads; written only while no handler of ours is
// installed.
struct SCrashConfig {
  int32_t logFileLevel = 0;
  int32_t saveErrorDump = 0;
  int32_t showErrorMessage = 0;
  int32_t autoRestart = 0;
  int32_t autoRestartDelayMs = 0;
  int32_t loadLast = 0;
  char logPath[kPathBytes] = {};
  char crashFolder[kPathBytes] = {};  // for the message
  int crashFolderFd = -1;
  int restartFd = -1;
  pid_t installer = 0;  // a forked child's crash restarts nothing
  int64_t utcOffsetMs = 0;
  bool fixedTime = false;
  int64_t fixedLocalTimeMs = 0;
};

SCrashConfig g_config;
struct sigaction g_previous[kSignalCount];
std::atomic<bool> g_installed{false};
// The thread that reports (0: none yet).
std::atomic<long> g_entered{0};
pid_t g_supervisor = 0;
std::mutex g_installMutex;

// The last setup file: two slots, the current one named by an atomic index.
// A writer fills the other slot and then switches; the handler copies the
// current one without a lock.
struct SSetupSlot {
  int32_t flag = 0;
  char path[kQVRestartPathChars] = {};
};
SSetupSlot g_setupSlots[2];
std::atomic<int> g_setupIndex{0};
std::mutex g_setupMutex;

// ---- async-signal-safe text building ----

struct SText {
  char* data;
  size_t capacity;
  size_t size = 0;
  void Add(const char* text, size_t length) {
    for (size_t i = 0; i < length && size + 1 < capacity; ++i) data[size++] = text[i];
    data[size] = '\0';
  }
  void Add(const char* text) { Add(text, ::strlen(text)); }
  void Add(char c) { Add(&c, 1); }
  // Decimal, at least digits wide with leading zeros.
  void Number(int64_t value, int digits = 1) {
    char buffer[24];
    size_t n = 0;
    const bool negative = value < 0;
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
      buffer[n++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0 && n < sizeof(buffer));
    while (n < static_cast<size_t>(digits) && n < sizeof(buffer)) buffer[n++] = '0';
    if (negative) Add('-');
    while (n > 0) Add(buffer[--n]);
  }
  void Hex(uint64_t value) {
    Add("0x");
    char buffer[16];
    size_t n = 0;
    do {
      buffer[n++] = "0123456789abcdef"[value & 15];
      value >>= 4;
    } while (value != 0);
    while (n > 0) Add(buffer[--n]);
  }
};

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

struct SLocalTime {
  int64_t year, month, day, hour, minute, second, millisecond;
};

// Civil date of days since 1970-01-01 (no library call, no locale).
SLocalTime BreakDown(int64_t ms) {
  int64_t days = ms / 86400000;
  int64_t rest = ms % 86400000;
  if (rest < 0) {
    rest += 86400000;
    --days;
  }
  SLocalTime t{};
  t.hour = rest / 3600000;
  t.minute = rest / 60000 % 60;
  t.second = rest / 1000 % 60;
  t.millisecond = rest % 1000;
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  t.day = doy - (153 * mp + 2) / 5 + 1;
  t.month = mp < 10 ? mp + 3 : mp - 9;
  t.year = yoe + era * 400 + (t.month <= 2 ? 1 : 0);
  return t;
}

SLocalTime Now(const SCrashConfig& config) {
  if (config.fixedTime) return BreakDown(config.fixedLocalTimeMs);
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return BreakDown(static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000 + config.utcOffsetMs);
}

void AddReportName(SText& text, const SLocalTime& t) {
  text.Add("Nuvexa__");
  text.Number(t.year % 100, 2);
  text.Number(t.month, 2);
  text.Number(t.day, 2);
  text.Add('_');
  text.Number(t.hour, 2);
  text.Number(t.minute, 2);
  text.Number(t.second, 2);
  text.Add(".txt");
}

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGILL:
      return "SIGILL";
    case SIGFPE:
      return "SIGFPE";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "signal";
  }
}

void AddTail(SText& text, const SCrashConfig& config) {
  if (config.autoRestart == 1) {
    text.Add("After closing this dialog, the application will be restarted in ");
    text.Number(config.autoRestartDelayMs / 1000);
    text.Add(" seconds.\n");
  } else {
    text.Add("After closing this dialog, the application will be finished.\n");
  }
}

void WriteLogLine(const SCrashConfig& config, const SLocalTime& t) {
  if (config.logFileLevel == 0 || config.logPath[0] == '\0') return;
  char buffer[1040];
  SText line{buffer, sizeof(buffer)};
  line.Add("!!! (");
  line.Number(t.year % 100, 2);
  line.Number(t.month, 2);
  line.Number(t.day, 2);
  line.Add(' ');
  line.Number(t.hour, 2);
  line.Add(':');
  line.Number(t.minute, 2);
  line.Add(':');
  line.Number(t.second, 2);
  line.Add(':');
  line.Number(t.millisecond, 3);
  line.Add(") Fatal Error        \"");
  AddTail(line, config);
  if (line.size > 0) line.data[--line.size] = '\0';  // the tail's line feed
  // The log is a text file with CR LF line ends, as the log writer's lines.
  line.Add("\" !!!\r\n");
  // The log lock is not taken: the faulting thread may hold it. One write
  // on an appending descriptor keeps the line whole.
  const int fd = ::open(config.logPath, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  WriteAll(fd, line.data, line.size);
  ::close(fd);
}

void AddMessage(SText& text, const SCrashConfig& config, const char* reportName) {
  text.Add("An unrecoverable error was detected.\nPlease contact customer support if this error recurs.\n\n");
  if (reportName != nullptr) {
    text.Add("An error dump was saved to file:\n\n\"");
    text.Add(config.crashFolder);
    text.Add('/');
    text.Add(reportName);
    text.Add("\"\t\n\n");
    AddTail(text, config);
    text.Add("\n\nSend this dump along with your inquiry.");
  } else {
    AddTail(text, config);
  }
  text.Add('\n');
}

// Copies /proc/self/maps into the report.
void CopyMemoryMap(int out) {
  const int in = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (in < 0) return;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    WriteAll(out, buffer, static_cast<size_t>(n));
  }
  ::close(in);
}

// Writes the report; returns its descriptor's name into name (empty when
// none was written).
bool WriteReport(const SCrashConfig& config, const SLocalTime& t, int signal, const siginfo_t* info,
                 SText& name) {
  if (config.saveErrorDump <= 0 || config.crashFolderFd < 0) return false;
  AddReportName(name, t);
  int fd = ::openat(config.crashFolderFd, name.data, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // A report of the same second (a restart that crashed at once) is kept.
  const size_t stem = name.size - 4;
  for (int i = 1; fd < 0 && errno == EEXIST && i < 10; ++i) {
    name.size = stem;
    name.Add('_');
    name.Number(i);
    name.Add(".txt");
    fd = ::openat(config.crashFolderFd, name.data, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
  if (fd < 0) return false;
  char buffer[2048];
  SText text{buffer, sizeof(buffer)};
  text.Add("Nuvexa crash report\nsignal ");
  text.Number(signal);
  text.Add(" (");
  text.Add(SignalName(signal));
  text.Add(")\ncode ");
  text.Number(info != nullptr ? info->si_code : 0);
  text.Add("\naddress ");
  text.Hex(info != nullptr ? reinterpret_cast<uintptr_t>(info->si_addr) : 0);
  text.Add("\nthread ");
  text.Number(static_cast<int64_t>(::syscall(SYS_gettid)));
  text.Add("\nprocess ");
  text.Number(::getpid());
  text.Add("\n");
  WriteAll(fd, text.data, text.size);
  if (config.showErrorMessage == 1) {
    text.size = 0;
    AddMessage(text, config, name.data);
    WriteAll(fd, text.data, text.size);
  }
  static const char kBacktrace[] = "\nbacktrace:\n";
  WriteAll(fd, kBacktrace, sizeof(kBacktrace) - 1);
  void* frames[kBacktraceFrames];
  const int count = ::backtrace(frames, kBacktraceFrames);
  ::backtrace_symbols_fd(frames, count, fd);
  if (config.saveErrorDump >= 2) {
    static const char kMaps[] = "\nmemory map:\n";
    WriteAll(fd, kMaps, sizeof(kMaps) - 1);
    CopyMemoryMap(fd);
  }
  ::close(fd);
  return true;
}

void AskForRestart(const SCrashConfig& config) {
  if (config.autoRestart != 1 || config.restartFd < 0 || ::getpid() != config.installer) return;
  SQVRestartRecord record{};
  record.magic = kQVRestartRecordMagic;
  record.delayMs = config.autoRestartDelayMs;
  if (config.loadLast == 1) {
    const SSetupSlot& slot = g_setupSlots[g_setupIndex.load(std::memory_order_acquire) & 1];
    if (slot.flag == 1) {
      record.loadLast = 1;
      for (size_t i = 0; i + 1 < sizeof(record.path) && slot.path[i] != '\0'; ++i) record.path[i] = slot.path[i];
    }
  }
  WriteAll(config.restartFd, reinterpret_cast<const char*>(&record), sizeof(record));
}

// ---- installation ----

std::vector<std::string> ReadCommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  size_t start = 0;
  while (start < all.size()) {
    const size_t end = all.find('\0', start);
    arguments.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return arguments;
}

std::string DefaultSupervisor() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&QVInstallCrashFilter), &info) == 0 || info.dli_fname == nullptr) return {};
  std::error_code error;
  const std::filesystem::path module = std::filesystem::canonical(info.dli_fname, error);
  if (error) return {};
  return (module.parent_path() / "nuvexa_restart").string();
}

// The crash folder: created owner-only; an existing one must be this user's
// own folder (no link) that no one else can enter.
int OpenCrashFolder(const std::string& wanted, std::vector<std::string>* notes, std::string* opened) {
  std::string folder = wanted;
  if (folder.empty()) {
    const std::filesystem::path data = platform::fs::DataFolder();
    if (data.empty()) {
      if (notes) notes->push_back("No per-user data folder: crash reports are off.");
      return -1;
    }
    folder = (data / "Nuvexa" / "Crashes").string();
  }
  if (!platform::fs::CreateFolders(folder, 0700).Ok()) {
    if (notes) notes->push_back("The crash folder \"" + folder + "\" could not be made: crash reports are off.");
    return -1;
  }
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0 || status.st_uid != ::geteuid()) {
    if (fd >= 0) ::close(fd);
    if (notes) notes->push_back("The crash folder \"" + folder + "\" is not this user's own: crash reports are off.");
    return -1;
  }
  if ((status.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
    ::close(fd);
    if (notes) notes->push_back("The crash folder \"" + folder + "\" could not be made private: crash reports are off.");
    return -1;
  }
  *opened = folder;
  return fd;
}

// Starts the supervisor with the pipe's read end as descriptor 3; returns
// the write end (-1 without a supervisor).
int StartSupervisor(const SQVCrashFilterSetup& setup, std::vector<std::string>* notes) {
  const std::string supervisor = setup.supervisor.empty() ? DefaultSupervisor() : setup.supervisor;
  if (supervisor.empty() || ::access(supervisor.c_str(), X_OK) != 0) {
    if (notes) notes->push_back("No restart supervisor \"" + supervisor + "\": no automatic restart.");
    return -1;
  }
  std::string program = setup.program;
  if (program.empty()) {
    std::error_code error;
    program = std::filesystem::read_symlink("/proc/self/exe", error).string();
  }
  std::vector<std::string> arguments = setup.arguments.empty() ? ReadCommandLine() : setup.arguments;
  if (program.empty() || arguments.empty()) {
    if (notes) notes->push_back("The program's path is not known: no automatic restart.");
    return -1;
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  // The supervisor waits for this process's end on a pidfd: no pid reuse, no
  // race with a crash right after the start.
  int self = static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0));
  // Above the target numbers 3 and 4, so that neither move overwrites the
  // other's source.
  auto lift = [](int fd) {
    if (fd < 0) return fd;
    const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return high;
  };
  fds[0] = lift(fds[0]);
  self = lift(self);
  if (fds[0] < 0) {
    if (self >= 0) ::close(self);
    ::close(fds[1]);
    return -1;
  }
  std::vector<std::string> argv = {supervisor, std::to_string(::getpid()), program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointers;
  for (std::string& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 3);
  if (self >= 0) posix_spawn_file_actions_adddup2(&actions, self, 4);
  posix_spawn_file_actions_addclosefrom_np(&actions, self >= 0 ? 5 : 4);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  QVCleanSpawnSignals(&attributes);
  pid_t child = 0;
  const int result = ::posix_spawn(&child, supervisor.c_str(), &actions, &attributes, pointers.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  if (self >= 0) ::close(self);
  if (result != 0) {
    ::close(fds[1]);
    if (notes) notes->push_back("The restart supervisor could not be started: no automatic restart.");
    return -1;
  }
  g_supervisor = child;
  return fds[1];
}

void CloseConfig() {
  if (g_config.crashFolderFd >= 0) ::close(g_config.crashFolderFd);
  if (g_config.restartFd >= 0) ::close(g_config.restartFd);
  g_config.crashFolderFd = -1;
  g_config.restartFd = -1;
  if (g_supervisor > 0) {
    // The closed pipe ends it at once; one that does not is not waited for
    // longer (the system reaps it with this process).
    for (int i = 0; i < 200; ++i) {
      const pid_t done = ::waitpid(g_supervisor, nullptr, WNOHANG);
      if (done == g_supervisor || (done < 0 && errno != EINTR)) break;
      timespec pause{0, 10 * 1000 * 1000};
      ::nanosleep(&pause, nullptr);
    }
    g_supervisor = 0;
  }
}

}  // namespace

void QVTopLevelExceptionFilter(int signal, siginfo_t* info, void*) {
  const int savedErrno = errno;
  const long self = ::syscall(SYS_gettid);
  long none = 0;
  if (!g_entered.compare_exchange_strong(none, self)) {
    // Another thread is reporting its crash and then ends the process; a
    // second fault in the reporting thread itself ends it at once.
    if (none != self) {
      for (;;) ::pause();
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
    return;
  }
  const SCrashConfig& config = g_config;
  const SLocalTime t = Now(config);
  WriteLogLine(config, t);
  char nameBuffer[64];
  SText name{nameBuffer, sizeof(nameBuffer)};
  const bool report = WriteReport(config, t, signal, info, name);
  if (config.showErrorMessage == 1) {
    char buffer[1024];
    SText message{buffer, sizeof(buffer)};
    AddMessage(message, config, report ? name.data : nullptr);
    WriteAll(2, message.data, message.size);
  }
  AskForRestart(config);
  if (config.saveErrorDump < 3) {
    // Below level 3 no core dump: it would hold all private memory.
    struct rlimit none {};
    ::setrlimit(RLIMIT_CORE, &none);
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  errno = savedErrno;
  // Blocked while the handler runs; delivered with the default action on
  // return (a fault also repeats on return).
  ::raise(signal);
}

int QVInstallCrashFilter(const SQVCrashFilterSetup& setup, std::vector<std::string>* notes) {
  if (!QVCrashFilterAvailable()) {
    if (notes) notes->push_back("Crash filter not installed: the sanitizers' own handlers stay.");
    return 0;
  }
  std::lock_guard<std::mutex> guard(g_installMutex);
  if (g_installed.load()) {
    for (size_t i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
    g_installed.store(false);
    CloseConfig();
  }
  SCrashConfig& config = g_config;
  config.logFileLevel = setup.logFileLevel;
  config.saveErrorDump = setup.saveErrorDump;
  config.showErrorMessage = setup.bShowErrorMessage;
  config.autoRestart = setup.bAutoRestartOnError;
  config.autoRestartDelayMs = setup.autoRestartDelayMs;
  config.loadLast = setup.bLoadLastCalibOnAutoRestart;
  std::memset(config.logPath, 0, sizeof(config.logPath));
  if (setup.logPath.size() < sizeof(config.logPath))
    std::memcpy(config.logPath, setup.logPath.data(), setup.logPath.size());
  config.fixedTime = setup.fixedLocalTimeMs.has_value();
  config.fixedLocalTimeMs = setup.fixedLocalTimeMs.value_or(0);
  const time_t now = ::time(nullptr);
  struct tm local {};
  config.utcOffsetMs = ::localtime_r(&now, &local) != nullptr ? static_cast<int64_t>(local.tm_gmtoff) * 1000 : 0;
  std::string folder;
  config.crashFolderFd = setup.saveErrorDump > 0 ? OpenCrashFolder(setup.crashFolder, notes, &folder) : -1;
  std::memset(config.crashFolder, 0, sizeof(config.crashFolder));
  if (folder.size() < sizeof(config.crashFolder)) std::memcpy(config.crashFolder, folder.data(), folder.size());
  config.restartFd = setup.bAutoRestartOnError == 1 ? StartSupervisor(setup, notes) : -1;
  config.installer = ::getpid();
  g_entered.store(0);

  // Loads what backtrace needs now, not in the handler.
  void* frames[4];
  ::backtrace(frames, 4);

  platform::kernel::EnsureAlternateSignalStack();
  platform::kernel::SetAlternateSignalStacks(true);
  struct sigaction action {};
  action.sa_sigaction = &QVTopLevelExceptionFilter;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < kSignalCount; ++i) {
    if (::sigaction(kSignals[i], &action, &g_previous[i]) != 0) {
      for (size_t j = 0; j < i; ++j) ::sigaction(kSignals[j], &g_previous[j], nullptr);
      CloseConfig();
      return -2;
    }
  }
  g_installed.store(true);
  return 1;
}

int QVRemoveCrashFilter() {
  std::lock_guard<std::mutex> guard(g_installMutex);
  if (!g_installed.load()) return 0;
  for (size_t i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
  g_installed.store(false);
  platform::kernel::SetAlternateSignalStacks(false);
  CloseConfig();
  return 1;
}

bool QVCrashFilterAvailable() {
#if defined(NUVEXA_SANITIZED) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return false;
#else
  return true;
#endif
}

bool QVCrashFilterInstalled() { return g_installed.load(); }

pid_t QVCrashSupervisorPid() {
  std::lock_guard<std::mutex> guard(g_installMutex);
  return g_supervisor;
}

void QVCrashFilterNoteLastSetupFile(const char* path) {
  std::lock_guard<std::mutex> guard(g_setupMutex);
  const int next = (g_setupIndex.load(std::memory_order_relaxed) + 1) & 1;
  SSetupSlot& slot = g_setupSlots[next];
  std::memset(slot.path, 0, sizeof(slot.path));
  slot.flag = 0;
  if (path != nullptr && path[0] != '\0') {
    const size_t length = ::strnlen(path, sizeof(slot.path));
    if (length < sizeof(slot.path)) {
      std::memcpy(slot.path, path, length);
      slot.flag = 1;
    }
  }
  g_setupIndex.store(next, std::memory_order_release);
}

std::string QVCrashFilterLastSetupFile() {
  std::lock_guard<std::mutex> guard(g_setupMutex);
  const SSetupSlot& slot = g_setupSlots[g_setupIndex.load(std::memory_order_acquire) & 1];
  return slot.flag == 1 ? std::string(slot.path) : std::string();
}

std::string QVCrashReportName(int64_t localTimeMs) {
  char buffer[64];
  SText name{buffer, sizeof(buffer)};
  AddReportName(name, BreakDown(localTimeMs));
  return std::string(name.data, name.size);
}
