#pragma once
// A private Xorg server with the dummy video driver for the multi-monitor
// tests: its own configuration (16 outputs, room for an 8192 x 4096 screen),
// its log in the test's folder, readiness through -displayfd with a bound,
// and a tear-down that signals only its own process id.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace platform::display::testing {

class XorgServer {
 public:
  // Null with *why set when the server cannot start here (not root, the
  // packages missing, a failed start: the log's last lines say why).
  static std::unique_ptr<XorgServer> Start(const std::filesystem::path& folder, std::string* why,
                                           std::chrono::milliseconds patience = std::chrono::seconds(15));
  // Stop().
  ~XorgServer();
  XorgServer(const XorgServer&) = delete;
  XorgServer& operator=(const XorgServer&) = delete;

  // ":n".
  const std::string& DisplayName() const { return display_; }
  pid_t Pid() const { return pid_; }
  const std::filesystem::path& LogFile() const { return log_; }

  // SIGTERM to the server's process id, a bounded wait, then SIGKILL to the
  // same id. Idempotent. True when the server ended on SIGTERM.
  bool Stop();
  // SIGKILL at once, for the tests of a vanished server.
  void Kill();

 private:
  XorgServer(pid_t pid, std::string display, std::filesystem::path log)
      : pid_(pid), display_(std::move(display)), log_(std::move(log)) {}
  bool WaitEnd(std::chrono::milliseconds patience);

  pid_t pid_ = -1;
  std::string display_;
  std::filesystem::path log_;
};

// Whether the environment asks the group to fail instead of skipping
// (QV_REQUIRE_XORG=1).
bool XorgRequired();

}  // namespace platform::display::testing
