#include "platform/kernel/SystemShutdown.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace platform::kernel {

namespace {

std::mutex g_programMutex;

std::filesystem::path& ProgramInForce() {
  // Never destroyed: a reaper thread may outlive static destruction.
  static auto* program = new std::filesystem::path(kSystemShutdownProgram);
  return *program;
}

// What the reaper thread hands back.
struct ChildState {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  int status = 0;
  int error = 0;
};

}  // namespace

std::vector<std::string> ShutdownArguments(const std::filesystem::path& program, const ShutdownOrder& order) {
  std::vector<std::string> args;
  args.push_back(program.string());
  args.push_back(order.restart ? "-r" : "-h");
  args.push_back("--");
  if (order.delaySeconds == 0) {
    args.push_back("now");
  } else {
    const uint64_t minutes = (static_cast<uint64_t>(order.delaySeconds) + 59) / 60;
    args.push_back("+" + std::to_string(minutes));
  }
  if (!order.message.empty()) args.push_back(order.message);
  return args;
}

std::filesystem::path SystemShutdownProgram() {
  std::lock_guard lock(g_programMutex);
  return ProgramInForce();
}

ScopedShutdownProgram::ScopedShutdownProgram(std::filesystem::path program) {
  std::lock_guard lock(g_programMutex);
  previous_ = std::exchange(ProgramInForce(), std::move(program));
}

ScopedShutdownProgram::~ScopedShutdownProgram() {
  std::lock_guard lock(g_programMutex);
  ProgramInForce() = std::move(previous_);
}

ShutdownResult RequestSystemShutdown(const ShutdownOrder& order, uint32_t answerMs) {
  ShutdownResult result;
  const std::filesystem::path program = SystemShutdownProgram();
  if (!program.is_absolute()) {
    result.systemError = ENOENT;
    return result;
  }
  const std::vector<std::string> args = ShutdownArguments(program, order);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The program finds what it needs in the standard places; nothing of the
  // caller's environment reaches it.
  char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
  char locale[] = "LC_ALL=C";
  char* envp[] = {path, locale, nullptr};

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    result.systemError = ENOMEM;
    return result;
  }
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    result.systemError = spawned;
    return result;
  }

  // A thread of its own reaps the program, so one that does not end in time
  // is still reaped later instead of staying behind as a zombie.
  auto state = std::make_shared<ChildState>();
  try {
    std::thread([pid, state] {
      int status = 0;
      pid_t r;
      do {
        r = ::waitpid(pid, &status, 0);
      } while (r < 0 && errno == EINTR);
      const int error = r < 0 ? errno : 0;
      std::lock_guard lock(state->mutex);
      state->status = status;
      state->error = error;
      state->done = true;
      state->ended.notify_all();
    }).detach();
  } catch (...) {
    result.outcome = ShutdownOutcome::kNoAnswer;
    return result;
  }

  std::unique_lock lock(state->mutex);
  if (!state->ended.wait_for(lock, std::chrono::milliseconds(answerMs), [&] { return state->done; })) {
    result.outcome = ShutdownOutcome::kNoAnswer;
    return result;
  }
  if (state->error != 0) {
    // The status was taken by someone else (SIGCHLD ignored): no answer.
    result.outcome = ShutdownOutcome::kNoAnswer;
    result.systemError = state->error;
    return result;
  }
  if (WIFEXITED(state->status)) {
    result.exitCode = WEXITSTATUS(state->status);
    result.outcome = result.exitCode == 0 ? ShutdownOutcome::kStarted : ShutdownOutcome::kRefused;
  } else {
    result.exitCode = WIFSIGNALED(state->status) ? 128 + WTERMSIG(state->status) : 255;
    result.outcome = ShutdownOutcome::kRefused;
  }
  return result;
}

}  // namespace platform::kernel
