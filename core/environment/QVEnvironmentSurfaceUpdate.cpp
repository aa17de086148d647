// The surface update: the displays that remote cores report become logical
// displays of the surface definitions.

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core/environment/QVEnvironmentDefinitions.h"
#include "core/environment/QVEnvironmentFolders.h"
#include "core/network/QVNetworkArea.h"
#include "core/runtime/base/QVErrorTexts.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "platform/text/FixedText.h"
#include "platform/text/Format.h"

namespace {

namespace ptext = platform::text;

constexpr uint32_t kAddressListType = 62;
constexpr size_t kAddressListBytes = 1028;
constexpr size_t kAddressChars = 72;

int Refuse(int32_t* error, int32_t code) {
  QVSetError(error, code);
  return -2;
}

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Milliseconds left until deadline, at least 0.
int Remaining(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(std::min<int64_t>(left.count(), 1 << 30)) : 0;
}

bool WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int r = ::poll(&p, 1, Remaining(deadline));
    if (r > 0) return true;
    if (r == 0 || errno != EINTR) return false;
  }
}

}  // namespace

// Sends GET /<request> to address:port and gives the body of a 2xx answer.
// The answer comes from another computer over plain HTTP: at most
// kQVSurfaceAnswerMaxBytes in all, within the time-out. 1 body; -1 with
// error 115 (no connection), 74 (not sent) or 75 (no, a bad or a too large
// answer).
int QVRequestDisplayInfo(std::string* body, const char* address, int32_t port, uint32_t timeoutMs,
                         int32_t* error) {
  body->clear();
  if (address == nullptr || address[0] == '\0' || port <= 0 || port > 65535) return 0;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(timeoutMs == 0xFFFFFFFFu ? 600000 : timeoutMs);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string portText = std::to_string(port);
  if (::getaddrinfo(address, portText.c_str(), &hints, &found) != 0 || found == nullptr) {
    QVSetError(error, kQVErrPCNotAccessible);
    return -1;
  }
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  const bool connecting = s.fd() >= 0 && (::connect(s.fd(), found->ai_addr, found->ai_addrlen) == 0 ||
                                          errno == EINPROGRESS);
  ::freeaddrinfo(found);
  int soError = 0;
  socklen_t soLength = sizeof soError;
  if (!connecting || !WaitFor(s.fd(), POLLOUT, deadline) ||
      ::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &soError, &soLength) != 0 || soError != 0) {
    QVSetError(error, kQVErrPCNotAccessible);
    return -1;
  }
  const std::string request = std::string("GET /info.htm?display HTTP/1.1\r\nHost: ") + address +
                              "\r\nConnection: close\r\n\r\n";
  for (size_t sent = 0; sent < request.size();) {
    if (!WaitFor(s.fd(), POLLOUT, deadline)) {
      QVSetError(error, kQVErrSetData);
      return -1;
    }
    const ssize_t n = ::send(s.fd(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      QVSetError(error, kQVErrSetData);
      return -1;
    }
    if (n > 0) sent += static_cast<size_t>(n);
  }
  std::string answer;
  char buffer[4096];
  for (;;) {
    if (!WaitFor(s.fd(), POLLIN, deadline)) {
      QVSetError(error, kQVErrGetData);
      return -1;
    }
    const ssize_t n = ::recv(s.fd(), buffer, sizeof buffer, 0);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      QVSetError(error, kQVErrGetData);
      return -1;
    }
    if (answer.size() + static_cast<size_t>(n) > kQVSurfaceAnswerMaxBytes) {
      QVSetError(error, kQVErrGetData);
      return -1;
    }
    answer.append(buffer, static_cast<size_t>(n));
  }
  const size_t headEnd = answer.find("\r\n\r\n");
  const bool http = answer.compare(0, 9, "HTTP/1.1 ") == 0 || answer.compare(0, 9, "HTTP/1.0 ") == 0;
  if (headEnd == std::string::npos || !http || answer.size() < 12 || answer[9] != '2') {
    QVSetError(error, kQVErrGetData);
    return -1;
  }
  body->assign(answer, headEnd + 4, std::string::npos);
  QVSetError(error, kQVErrNone);
  return 1;
}

int CQVEnvironmentDefinitions::UpdateSurfaceDefinition(int32_t* changed, SQVUMA_GUICtrlData* answered,
                                                       const SQVUMA_GUICtrlData* list, uint32_t requestTimeoutMs,
                                                       SQVNetworkArea* network, int32_t* error,
                                                       uint32_t timeoutMs) {
  if (changed != nullptr) *changed = 0;
  // 1. The addresses asked for.
  uint32_t count = 0;
  if (list != nullptr && list->type == kAddressListType && list->initBuffer != nullptr &&
      list->initSize >= kAddressListBytes) {
    std::memcpy(&count, list->initBuffer + kAddressListBytes - 4, 4);
    if (count != 0 && (list->workBuffer == nullptr || list->workSize / kAddressChars < count)) {
      return Refuse(error, kQVErrParamMismatch);
    }
  }
  // 2., 3. Port and own address.
  if (network == nullptr || network->ready != 1) return Refuse(error, kQVErrResourceMissing);
  int32_t port = 0;
  std::string own;
  {
    CQVHold hold(network->lock, false, timeoutMs);
    if (!hold.Held()) {
      QVSetError(error, kQVErrResourceMissing);
      return hold.Result();
    }
    port = network->http.port;
    own.assign(ptext::TextOf(network->ownAddress));
  }
  if (own.empty()) return Refuse(error, kQVErrResourceMissing);

  // The remote requests run without any lock held.
  struct Answer {
    std::string address;
    std::vector<SQVLogicalDisplayMember> records;
  };
  std::vector<Answer> answers;
  try {
    answers.reserve(count + 5);
    for (uint32_t i = 0; i < count; ++i) {
      char address[kAddressChars + 1] = {};
      std::memcpy(address, list->workBuffer + i * kAddressChars, kAddressChars);
      if (address[0] == '\0' || own == address) continue;
      std::string bodyText;
      if (QVRequestDisplayInfo(&bodyText, address, port, requestTimeoutMs, error) != 1) continue;
      Answer a;
      a.address = address;
      size_t start = 0;
      size_t lines = 0;
      bool refused = false;
      while (start < bodyText.size()) {
        size_t end = bodyText.find('\n', start);
        if (end == std::string::npos) end = bodyText.size();
        if (++lines > kQVSurfaceAnswerMaxLines) {
          refused = true;
          break;
        }
        std::string_view line(bodyText.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        SQVLogicalDisplayMember record;
        if (record.ParseInfoLine(line.data(), line.size(), address) == 1) a.records.push_back(record);
        start = end + 1;
      }
      // An answer with more lines than any core has displays is no answer.
      if (refused) {
        QVSetError(error, kQVErrGetData);
        continue;
      }
      answers.push_back(std::move(a));
    }
  } catch (const std::bad_alloc&) {
    return Refuse(error, kQVErrCreateDynamicList);
  }

  // 9. The answered addresses.
  if (answered != nullptr) {
    if (answered->CreateInitBuffer(kAddressListType, nullptr, 0) != 1) return Refuse(error, kQVErrCreateDynamicList);
    if (!answers.empty()) {
      std::vector<char> addresses(answers.size() * kAddressChars, '\0');
      for (size_t i = 0; i < answers.size(); ++i) {
        std::memcpy(addresses.data() + i * kAddressChars, answers[i].address.data(),
                    std::min(answers[i].address.size(), kAddressChars - 1));
      }
      if (QVCreateWorkBuffer(answered, addresses.size(), addresses.data()) == 1) {
        const uint32_t n = static_cast<uint32_t>(answers.size());
        std::memcpy(answered->initBuffer + kAddressListBytes - 4, &n, 4);
      }
    }
  }

  // The definitions change in memory and in the file together.
  CQVHold hold(frame_.lock, true, timeoutMs);
  if (!hold.Held()) {
    QVSetError(error, kQVErrAreaUnavailable);
    return hold.Result();
  }
  std::string target(ptext::TextOf(stores_->surfaceDefinitions.strFileName));
  if (target.empty()) {
    std::string found;
    if (folders_.FindFile(&found, "QVSurDef.ini", kQVFindRead, folders_.PathExtension(), nullptr) == 1 &&
        found.size() < kQVEnvPathChars) {
      target = found;
    } else if (!folders_.IniFolder().empty()) {
      target = std::string(folders_.IniFolder()) + "QVSurDef.ini";
    } else {
      return Refuse(error, kQVErrParamMissing);
    }
  }
  SQVLogicalDisplayList& displays = stores_->surfaceDefinitions.logicalDisplays;
  SQVLogicalDisplayList backup;
  if (!backup.Assign(displays)) return Refuse(error, kQVErrCreateDynamicList);
  std::vector<int32_t> remembered;
  uint32_t matched = 0;
  uint32_t added = 0;
  const auto restore = [&](int32_t code) {
    displays.Assign(backup);
    return Refuse(error, code);
  };
  try {
    for (SQVLogicalDisplay* d = displays.first; d != nullptr; d = d->next) {
      remembered.push_back(d->bAvailable);
      d->bAvailable = 0;
    }
    for (const Answer& a : answers) {
      if (a.records.empty()) continue;
      const size_t dot = a.address.rfind('.');
      const std::string host = dot == std::string::npos ? std::string("remote") : a.address.substr(dot);
      uint32_t number = 0;
      for (const SQVLogicalDisplayMember& r : a.records) {
        ++number;
        SQVLogicalDisplay* match = nullptr;
        if (r.sizeX > 0 && r.sizeY > 0) {
          for (SQVLogicalDisplay* d = displays.first; d != nullptr && match == nullptr; d = d->next) {
            if (d->name[0] == '\0' || d->idString[0] == u'\0' || d->rows * d->cols != 1 || d->members.count != 1) {
              continue;
            }
            const SQVLogicalDisplayMember& m = d->members.buffer[0];
            if (m.posX == r.posX && m.posY == r.posY && m.sizeX == r.sizeX && m.sizeY == r.sizeY &&
                ptext::TextOf(m.core) == a.address) {
              match = d;
            }
          }
        }
        if (match != nullptr) {
          match->bAvailable = 1;
          ++matched;
          continue;
        }
        auto* created = new (std::nothrow) SQVLogicalDisplay();
        if (created == nullptr) return restore(kQVErrCreateResource);
        created->Init();
        const std::string name = ptext::Format("Display %u on %s", number, host.c_str());
        if (QVMakeLogicalDisplayId(created->idString) != 1 || ptext::CopyText(created->name, name).truncated ||
            created->members.Append(&r) == nullptr) {
          SQVLogicalDisplay::Delete(created);
          return restore(kQVErrCreateResource);
        }
        created->rows = 1;
        created->cols = 1;
        created->bAvailable = 1;
        displays.PushBack(created);
        ++added;
      }
    }
  } catch (const std::bad_alloc&) {
    return restore(kQVErrCreateDynamicList);
  }
  uint32_t differing = 0;
  size_t index = 0;
  for (const SQVLogicalDisplay* d = displays.first; d != nullptr && index < remembered.size(); d = d->next) {
    if (d->bAvailable != remembered[index++]) ++differing;
  }
  if (differing + added + matched == 0) {
    displays.Assign(backup);
    QVSetError(error, kQVErrNothingToDo);
    return 1;
  }
  // The whole file: desktop displays, logical displays and cores.
  if (QVSaveParserFile(&stores_->surfaceDefinitions, target.c_str(), true, nullptr) != 1) {
    return restore(kQVErrSaveToFile);
  }
  if (stores_->surfaceDefinitions.strFileName[0] == '\0' && target.size() < sizeof stores_->surfaceDefinitions.strFileName) {
    std::memcpy(stores_->surfaceDefinitions.strFileName, target.data(), target.size());
  }
  if (changed != nullptr) *changed = 1;
  QVSetError(error, kQVErrNone);
  return 1;
}
