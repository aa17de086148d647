#include "platform/display/xorg/tests/XorgServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace platform::display::testing {

namespace {

constexpr const char* kXorg = "/usr/lib/xorg/Xorg";
constexpr const char* kDummyDriver = "/usr/lib/xorg/modules/drivers/dummy_drv.so";

// The dummy driver makes 16 outputs (DUMMY0 driven, the others unplugged).
// No input devices, no GLX: the tests need RandR only, and start faster.
constexpr const char* kConfig = R"(Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Extensions"
  Option "GLX" "Disable"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 262144
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 8192 4096
  EndSubSection
EndSection
)";

std::string Tail(const std::filesystem::path& file, size_t lines) {
  std::ifstream in(file);
  std::vector<std::string> all;
  for (std::string line; std::getline(in, line);) all.push_back(line);
  std::string text;
  for (size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i) text += all[i] + "\n";
  return text;
}

// A descriptor of at least 10, so that dup2 onto 3 in the child is a real copy.
int HighFd(int fd) {
  const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
  ::close(fd);
  return high;
}

}  // namespace

bool XorgRequired() {
  const char* value = std::getenv("QV_REQUIRE_XORG");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

std::unique_ptr<XorgServer> XorgServer::Start(const std::filesystem::path& folder, std::string* why,
                                              std::chrono::milliseconds patience) {
  auto refuse = [&](const std::string& text) -> std::unique_ptr<XorgServer> {
    *why = text;
    return nullptr;
  };
  if (::access(kXorg, X_OK) != 0) return refuse(std::string("Xorg is not installed (") + kXorg + ", xserver-xorg-core)");
  if (::access(kDummyDriver, R_OK) != 0)
    return refuse("the dummy video driver is not installed (xserver-xorg-video-dummy)");
  if (::geteuid() != 0) return refuse("Xorg with a private configuration needs root here");

  std::error_code ec;
  std::filesystem::create_directories(folder / "xorg.conf.d", ec);
  if (ec) return refuse("cannot make " + folder.string() + ": " + ec.message());
  const std::filesystem::path config = folder / "xorg.conf";
  const std::filesystem::path log = folder / "Xorg.log";
  const std::filesystem::path output = folder / "Xorg.out";
  {
    std::ofstream out(config);
    out << kConfig;
    if (!out) return refuse("cannot write " + config.string());
  }

  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return refuse(std::string("pipe: ") + std::strerror(errno));
  const int readFd = HighFd(pipeFds[0]);
  const int writeFd = HighFd(pipeFds[1]);

  const std::vector<std::string> args = {kXorg,        "-config",   config.string(), "-configdir",
                                         (folder / "xorg.conf.d").string(),           "-logfile",
                                         log.string(), "-displayfd", "3",             "-nolisten",
                                         "tcp",        "-noreset",  "-novtswitch",   "-sharevts"};
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_adddup2(&actions, writeFd, 3);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, kXorg, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(writeFd);
  if (spawned != 0) {
    ::close(readFd);
    return refuse(std::string("cannot start Xorg: ") + std::strerror(spawned));
  }
  std::unique_ptr<XorgServer> server(new XorgServer(pid, "", log));

  // Xorg writes the display number and a line end once it accepts clients.
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  bool ended = false;
  while (number.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{readFd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[32];
    const ssize_t n = ::read(readFd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended = true;
      break;
    }
    number.append(buffer, static_cast<size_t>(n));
  }
  ::close(readFd);
  if (number.find('\n') == std::string::npos) {
    server->Stop();
    return refuse(std::string(ended ? "Xorg ended before it was ready" : "Xorg was not ready in time") +
                  "; the end of its log:\n" + Tail(log, 15) + Tail(output, 5));
  }
  number.resize(number.find('\n'));
  server->display_ = ":" + number;
  return server;
}

XorgServer::~XorgServer() { Stop(); }

bool XorgServer::WaitEnd(std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_ || (done < 0 && errno == ECHILD)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool XorgServer::Stop() {
  if (pid_ <= 0) return true;
  ::kill(pid_, SIGTERM);
  const bool ended = WaitEnd(std::chrono::seconds(10));
  if (!ended) {
    ::kill(pid_, SIGKILL);
    WaitEnd(std::chrono::seconds(10));
  }
  pid_ = -1;
  return ended;
}

void XorgServer::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  WaitEnd(std::chrono::seconds(10));
  pid_ = -1;
}

}  // namespace platform::display::testing
