#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/environment/QVEnvironment.h"
#include "core/environment/tests/QVEnvironmentTestSupport.h"
#include "core/network/QVNetworkArea.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "platform/text/FixedText.h"

namespace {

using namespace qvenvtest;
using platform::text::TextOf;

constexpr uint32_t kWait = 5000;

// A one-thread HTTP server on 127.0.0.1 (every 127.x.y.z address reaches
// it) that answers every request with the same body and counts requests.
class FakeHttpServer {
 public:
  explicit FakeHttpServer(std::string body) : body_(std::move(body)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = 0;
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t length = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
    EXPECT_EQ(::listen(fd_, 8), 0);
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeHttpServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  int port() const { return port_; }
  int requests() const { return requests_; }
  std::string lastRequest() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_;
  }

 private:
  void Serve() {
    while (!stop_) {
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string request;
      char buffer[1024];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        last_ = request;
      }
      ++requests_;
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                 std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_;
      for (size_t sent = 0; sent < answer.size();) {
        const ssize_t n = ::send(c, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      ::close(c);
    }
  }

  std::string body_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  mutable std::mutex mutex_;
  std::string last_;
  std::thread thread_;
};

void MakeAddressList(SQVUMA_GUICtrlData* list, const std::vector<std::string>& addresses) {
  QVDestroy(list);
  ASSERT_EQ(list->CreateInitBuffer(62, nullptr, 0), 1);
  std::vector<char> work(addresses.size() * 72 + 72, '\0');
  for (size_t i = 0; i < addresses.size(); ++i) std::memcpy(&work[i * 72], addresses[i].data(), addresses[i].size());
  if (!addresses.empty()) {
    ASSERT_EQ(QVCreateWorkBuffer(list, addresses.size() * 72, work.data()), 1);
  }
  const uint32_t n = static_cast<uint32_t>(addresses.size());
  std::memcpy(list->initBuffer + 1024, &n, 4);
}

std::vector<std::string> Answered(const SQVUMA_GUICtrlData& out) {
  uint32_t n = 0;
  std::memcpy(&n, out.initBuffer + 1024, 4);
  std::vector<std::string> result;
  for (uint32_t i = 0; i < n; ++i) result.emplace_back(reinterpret_cast<const char*>(out.workBuffer) + i * 72);
  return result;
}

class SurfaceUpdateTest : public EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    ini_ = Slash(Root() / "ini");
    ASSERT_EQ(env_.folders.SetBaseDataPath(Slash(Root() / "data").c_str(), nullptr, kWait), 1);
    ASSERT_EQ(env_.folders.SetIniPath(ini_.c_str(), nullptr, kWait), 1);
    std::strcpy(network_.ownAddress, "127.0.0.1");
  }
  void TearDown() override {
    QVDestroy(&list_);
    QVDestroy(&answered_);
    EnvironmentTest::TearDown();
  }

  CQVEnvironmentDefinitions& defs() { return env_.definitions; }
  int Update(int32_t* changed, int32_t* error) {
    return defs().UpdateSurfaceDefinition(changed, &answered_, &list_, 2000, &network_, error, kWait);
  }

  std::string ini_;
  SQVNetworkArea network_{nullptr};
  SQVUMA_GUICtrlData list_{};
  SQVUMA_GUICtrlData answered_{};
};

const char kTwoDisplays[] =
    "1,\"\\\\.\\DISPLAY1\",1,1920,1080,0,0,MONITOR\\A,0x10,0,info one,\r\n"
    "2,\"\\\\.\\DISPLAY2\",1,1280,1024,1920,0,MONITOR\\B,0x11,90,,\n"
    "garbage line\n";

TEST_F(SurfaceUpdateTest, NothingToAskLeavesTheFileUntouched) {
  FakeHttpServer server(kTwoDisplays);
  network_.http.port = server.port();
  for (const std::vector<std::string>& addresses :
       {std::vector<std::string>{}, std::vector<std::string>{"127.0.0.1"}}) {
    MakeAddressList(&list_, addresses);
    int32_t changed = -1;
    int32_t error = -1;
    EXPECT_EQ(Update(&changed, &error), 1);
    EXPECT_EQ(error, kQVErrNothingToDo);
    EXPECT_EQ(changed, 0);
    EXPECT_FALSE(fs::exists(ini_ + "QVSurDef.ini"));
    EXPECT_TRUE(Answered(answered_).empty());
  }
  EXPECT_EQ(server.requests(), 0);
}

TEST_F(SurfaceUpdateTest, RemoteDisplaysBecomeLogicalDisplaysOnceAndTheFileStaysWhole) {
  FakeHttpServer server(kTwoDisplays);
  network_.http.port = server.port();
  // A desktop display and a core that the update must keep.
  SQVDesktopDisplay* desk = SQVDesktopDisplay::New();
  desk->sizeX = 800;
  desk->sizeY = 600;
  desk->rows = desk->cols = 1;
  ASSERT_EQ(desk->MakeParts(), 1);
  defs().SurfaceDefinitions().desktopDisplays.Append(desk);
  ASSERT_EQ(defs().SurfaceDefinitions().cores.Add("127.0.0.12"), 1);

  MakeAddressList(&list_, {"127.0.0.12", "127.0.0.1", "localhost"});
  int32_t changed = 0;
  int32_t error = -1;
  ASSERT_EQ(Update(&changed, &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(Answered(answered_), (std::vector<std::string>{"127.0.0.12", "localhost"}));
  EXPECT_NE(server.lastRequest().find("GET /info.htm?display HTTP/1.1\r\n"), std::string::npos);

  std::vector<std::string> names;
  for (const SQVLogicalDisplay* d = defs().SurfaceDefinitions().logicalDisplays.first; d; d = d->next) {
    names.emplace_back(d->name);
    EXPECT_EQ(TextOf(d->idString).substr(0, 19), u"ABSDEVICE\\DISPLAY\\{");
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Display 1 on .12", "Display 2 on .12", "Display 1 on remote",
                                             "Display 2 on remote"}));
  const std::string file = ReadBytes(ini_ + "QVSurDef.ini");
  EXPECT_NE(file.find("<DesktopDisplay"), std::string::npos);
  EXPECT_NE(file.find("<Core ip=\"127.0.0.12\" />"), std::string::npos);
  EXPECT_NE(file.find("Display 2 on remote"), std::string::npos);

  // A second run finds its entries, in memory and after a reload alike.
  ASSERT_EQ(Update(&changed, &error), 1);
  EXPECT_EQ(defs().SurfaceDefinitions().logicalDisplays.Count(), 4u);
  ASSERT_EQ(defs().LoadSurDefIni(nullptr, &error, kWait), 1);
  ASSERT_EQ(Update(&changed, &error), 1);
  EXPECT_EQ(defs().SurfaceDefinitions().logicalDisplays.Count(), 4u);
  EXPECT_EQ(defs().SurfaceDefinitions().desktopDisplays.count, 1);
}

TEST_F(SurfaceUpdateTest, AnswersThatAreTooLargeOrTooLongAreRefused) {
  for (const std::string& body :
       {std::string(kQVSurfaceAnswerMaxBytes + 10, 'x'), std::string(kQVSurfaceAnswerMaxLines + 1, '\n')}) {
    FakeHttpServer server(body);
    network_.http.port = server.port();
    MakeAddressList(&list_, {"127.0.0.12"});
    int32_t changed = -1;
    int32_t error = -1;
    EXPECT_EQ(Update(&changed, &error), 1);
    EXPECT_EQ(changed, 0);
    EXPECT_TRUE(Answered(answered_).empty());
    EXPECT_EQ(defs().SurfaceDefinitions().logicalDisplays.Count(), 0u);
  }
}

TEST_F(SurfaceUpdateTest, RefusedRequests) {
  int32_t changed = -1;
  int32_t error = -1;
  // A count without addresses.
  MakeAddressList(&list_, {});
  const uint32_t three = 3;
  std::memcpy(list_.initBuffer + 1024, &three, 4);
  EXPECT_EQ(Update(&changed, &error), -2);
  EXPECT_EQ(error, kQVErrParamMismatch);
  // No own address, no network area.
  MakeAddressList(&list_, {"127.0.0.12"});
  network_.ownAddress[0] = '\0';
  EXPECT_EQ(Update(&changed, &error), -2);
  EXPECT_EQ(error, kQVErrResourceMissing);
  EXPECT_EQ(defs().UpdateSurfaceDefinition(&changed, nullptr, &list_, 100, nullptr, &error, kWait), -2);
  EXPECT_EQ(error, kQVErrResourceMissing);
  // A core that does not answer is skipped.
  std::strcpy(network_.ownAddress, "127.0.0.1");
  network_.http.port = 1;
  EXPECT_EQ(Update(&changed, &error), 1);
  EXPECT_EQ(changed, 0);
}

}  // namespace
