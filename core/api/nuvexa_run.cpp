// The smallest real use of the core library: a front end of a few lines
// starts the core with a settings file in a fresh temporary folder, shows
// where the core put its log and data folders and what it wrote there, and
// stops the core again.
//
//   nuvexa_run            keeps the temporary folder for a look afterwards
//   nuvexa_run --remove   removes it at the end
//
// The front end's main window is a message sink that prints every window
// message the core posts to it, by name. The program links only
// libNuvexa64.so: it learns which settings file the core used from the line
// of the core's log that names it.

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/api/Nuvexa.h"
#include "core/runtime/base/QVFrontendMessages.h"
#include "platform/messages/MessageSink.h"

namespace fs = std::filesystem;
namespace pm = platform::messages;

namespace {

// The front end's window: prints what the core posts. Called on the core's
// threads, so the printing is serialised.
class PrintingSink final : public pm::MessageSink {
 public:
  bool Post(const pm::Msg& msg) override {
    Print("posted", msg);
    return true;
  }
  int64_t Send(const pm::Msg& msg) override {
    Print("sent", msg);
    return 0;
  }

 private:
  void Print(const char* how, const pm::Msg& msg) {
    const char* name = QVFrontendMessageName(msg.message);
    const char* wParamName = QVFrontendWParamName(msg.message, msg.wParam);
    std::string message = name != nullptr ? name : "message " + std::to_string(msg.message);
    std::string wParam = std::to_string(msg.wParam);
    if (wParamName != nullptr) wParam = std::string(wParamName) + " (" + wParam + ")";
    std::lock_guard lock(mutex_);
    std::printf("  [front-end window] %s %s: wParam %s, lParam %lld\n", message.c_str(), how, wParam.c_str(),
                static_cast<long long>(msg.lParam));
    std::fflush(stdout);
  }
  std::mutex mutex_;
};

constexpr const char* kSettings =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
    "<Qelvar>\r\n"
    "  <Nuvexa>\r\n"
    "    <DebugOptions>\r\n"
    "      <ErrorHandling LogFileLevel=\"3\" CatchUnhandled=\"1\"/>\r\n"
    "    </DebugOptions>\r\n"
    "  </Nuvexa>\r\n"
    "</Qelvar>\r\n";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void PrintIndented(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::printf("    %s\n", line.c_str());
  }
}

// The settings file the core names in its log; empty when it read none.
std::string SettingsFileInLog(const std::string& log) {
  constexpr std::string_view kLine = "Settings file \"";
  const size_t at = log.find(kLine);
  if (at == std::string::npos) return {};
  const size_t begin = at + kLine.size();
  const size_t end = log.find('"', begin);
  return end == std::string::npos ? std::string() : log.substr(begin, end - begin);
}

template <size_t N>
bool CopyText(char (&field)[N], const std::string& text) {
  if (text.size() >= N) return false;
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), text.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool remove = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--remove") == 0) {
      remove = true;
    } else {
      std::fprintf(stderr, "usage: %s [--remove]\n", argv[0]);
      return 2;
    }
  }

  // A fresh folder: the machine's settings folder and the data folder live
  // in it, so the run touches nothing else.
  std::error_code ec;
  std::string pattern = (fs::temp_directory_path(ec) / "nuvexa-run-XXXXXX").string();
  if (ec || ::mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "nuvexa_run: no temporary folder could be made\n");
    return 1;
  }
  const fs::path root = pattern;
  const fs::path machine = root / "machine";
  const fs::path data = root / "data";
  fs::create_directory(machine, ec);
  if (ec) {
    std::fprintf(stderr, "nuvexa_run: %s could not be made: %s\n", machine.c_str(), ec.message().c_str());
    return 1;
  }
  // The core takes its settings file only from trusted places: beside the
  // program or in the machine's settings folder, which this names. Neither
  // the file nor its folder may be writable by group or others, whatever
  // the user's umask allows.
  ::setenv("NUVEXA_COMMON_APPDATA", machine.c_str(), 1);
  {
    std::ofstream settings(machine / "Nuvexa.ini", std::ios::binary);
    settings << kSettings;
  }
  fs::permissions(machine, fs::perms(0755), fs::perm_options::replace, ec);
  if (!ec) fs::permissions(machine / "Nuvexa.ini", fs::perms(0644), fs::perm_options::replace, ec);
  if (ec) {
    std::fprintf(stderr, "nuvexa_run: modes in %s could not be set: %s\n", machine.c_str(),
                 ec.message().c_str());
    return 1;
  }
  std::printf("Temporary folder        %s\n", root.c_str());
  std::printf("Settings file written   %s (log level 3)\n", (machine / "Nuvexa.ini").c_str());

  // A data folder that does not fit the record is never left empty: the
  // core would then keep its data somewhere the user did not name.
  QVRunTimeEnvironement::SQVAppFrontendData record;
  QVRunTimeEnvironement::QVInitAppFrontendData(record);
  if (!CopyText(record.baseDataPath, data.string() + "/")) {
    std::fprintf(stderr,
                 "nuvexa_run: the data folder %s/ does not fit the start record (%zu characters at most); "
                 "set TMPDIR to a shorter folder\n",
                 data.c_str(), sizeof(record.baseDataPath) - 1);
    fs::remove_all(root, ec);
    return 1;
  }

  auto sink = std::make_shared<PrintingSink>();
  const pm::WindowId window = pm::RegisterSink(sink);

  record.hModule = 1;
  record.hFrontendWnd = window;

  std::printf("\nQVInit ...\n");
  const int started = QVInit(&record);
  std::printf("QVInit returned %d: %s\n", started, QVGetErrorDesc(started));

  const fs::path log = data / "Nuvexa.log";
  std::printf("\nData folder             %s\n", data.c_str());
  std::vector<std::string> folders;
  for (const auto& entry : fs::directory_iterator(data, ec)) {
    folders.push_back(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
  }
  std::sort(folders.begin(), folders.end());
  for (const std::string& name : folders) std::printf("    %s\n", name.c_str());
  std::printf("Log file                %s\n", log.c_str());

  std::printf("\nQVTerminate ...\n");
  const int stopped = QVTerminate();
  std::printf("QVTerminate returned %d: %s\n", stopped, QVGetErrorDesc(stopped));
  pm::UnregisterSink(window);

  const std::string logText = ReadFile(log);
  const std::string used = SettingsFileInLog(logText);
  std::printf("\nSettings file used      %s\n", used.empty() ? "none (every setting at its start value)" : used.c_str());
  std::printf("\nThe log:\n");
  PrintIndented(logText);

  const bool ok = started == 0 && stopped == 0 &&
                  logText.find("Nuvexa core was started") != std::string::npos &&
                  logText.find("Nuvexa core was stopped") != std::string::npos;
  if (remove) {
    fs::remove_all(root, ec);
  } else {
    std::printf("\nThe folder stays for a look: %s\n", root.c_str());
  }
  std::printf("%s\n", ok ? "The core started and stopped." : "The core did not start and stop cleanly.");
  return ok ? 0 : 1;
}
