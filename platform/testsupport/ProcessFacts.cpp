#include "platform/testsupport/ProcessFacts.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"

extern char** environ;

namespace platform::testsupport {

size_t ThreadCount() {
  // A sanitizer's runtime starts a thread of its own when the process makes
  // its first thread; one thread started and joined here makes it count in
  // every reading, so that a count taken before a test's threads compares.
  static const bool warmed = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)warmed;
  size_t n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    ++n;
  }
  return n;
}

bool ThreadsSettleAt(size_t count, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (ThreadCount() > count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

ProgramRun RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds patience) {
  ProgramRun run;
  if (argv.empty()) {
    ADD_FAILURE() << "no program to run";
    return run;
  }
  const ScopedTempFolder folder;
  const std::filesystem::path output = folder.Path() / "output";
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << argv[0] << " could not be started: " << std::generic_category().message(spawned);
    return run;
  }
  const auto deadline = std::chrono::steady_clock::now() + patience;
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      run.ended = true;
      break;
    }
    if (r < 0 && errno != EINTR) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (run.ended && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (run.ended && WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  run.output = ReadBytes(output);
  return run;
}

}  // namespace platform::testsupport
