#include "core/environment/QVCrashRestart.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

extern char** environ;

namespace {

bool ReadWhole(int fd, void* buffer, size_t size) {
  auto* bytes = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Waits until the host process has ended: on the host's pidfd when it
// handed one over, else until this process is re-parented.
void WaitForHost(pid_t host, int pidfd) {
  if (pidfd >= 0 && ::fcntl(pidfd, F_GETFD) >= 0) {
    pollfd entry{pidfd, POLLIN, 0};
    while (::poll(&entry, 1, -1) < 0 && errno == EINTR) {
    }
    ::close(pidfd);
    return;
  }
  // Without pidfds: the host is the parent, so its end re-parents this process.
  while (::getppid() == host) {
    timespec pause{0, 20 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
}

void Sleep(int32_t ms) {
  if (ms <= 0) return;
  timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000 * 1000};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace

std::vector<std::string> QVRestartArguments(const std::vector<std::string>& original,
                                            const SQVRestartRecord& record) {
  const std::string path(record.path, ::strnlen(record.path, sizeof(record.path)));
  const bool addSwitch = record.loadLast == 1 && !path.empty();
  std::vector<std::string> arguments;
  for (size_t i = 0; i < original.size(); ++i) {
    const std::string& argument = original[i];
    const bool oldSwitch = i > 0 && argument.size() >= 3 && argument[0] == '/' &&
                           (argument[1] == 'L' || argument[1] == 'l') && argument[2] == ':';
    if (addSwitch && oldSwitch) continue;
    arguments.push_back(argument);
  }
  if (addSwitch) arguments.push_back("/L:" + path);
  return arguments;
}

int QVRunRestartSupervisor(int argc, char** argv, int recordFd, int hostFd, QVRestartLauncher launch) {
  if (argc < 4 || launch == nullptr) return 2;
  char* end = nullptr;
  const long host = std::strtol(argv[1], &end, 10);
  if (end == argv[1] || *end != '\0' || host <= 1) return 2;
  // Started by anyone else than the host (which may have ended already, so
  // the parent cannot tell), it has no pidfd of its parent.
  if (hostFd < 0 && static_cast<pid_t>(host) != ::getppid()) return 2;
  const std::string program = argv[2];
  std::vector<std::string> original(argv + 3, argv + argc);

  SQVRestartRecord record{};
  // A normal end of the host closes the pipe: nothing to do.
  if (!ReadWhole(recordFd, &record, sizeof(record))) return 0;
  ::close(recordFd);
  if (record.magic != kQVRestartRecordMagic) return 2;
  record.path[sizeof(record.path) - 1] = '\0';
  WaitForHost(static_cast<pid_t>(host), hostFd);
  Sleep(record.delayMs);
  return launch(program, QVRestartArguments(original, record), record.delayMs) == 0 ? 0 : 1;
}

void QVCleanSpawnSignals(posix_spawnattr_t* attributes) {
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(attributes, &none);
  posix_spawnattr_setsigdefault(attributes, &all);
  posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

int QVSpawnRestartProgram(const std::string& program, const std::vector<std::string>& arguments, int32_t) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  QVCleanSpawnSignals(&attributes);
  pid_t child = 0;
  const int result = ::posix_spawn(&child, program.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  return result;
}
