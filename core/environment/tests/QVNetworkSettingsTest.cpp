// The network sections of the settings file and the front end's overrides
// over their start records.
#include "core/environment/QVNetworkSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/environment/QVSettingsFile.h"
#include "core/environment/tests/QVEnvironmentTestSupport.h"

namespace {

using namespace qvenvtest;
using QVRunTimeEnvironement::SQVAppFrontendData;

// The keys of each section as the file names them, in reading order.
TEST(NetworkSettingsTablesTest, EachSectionHoldsItsKeysInOrder) {
  const struct {
    const SQVSettingsSection* section;
    const char* path;
    std::vector<std::string> keys;
  } cases[] = {
      {&kQVRemoteControlSection, "RuntimeOptions/Network/RemoteControl", {"bUse", "ip", "port", "tmWaitForCore"}},
      {&kQVNBISection, "RuntimeOptions/Network/NBI", {"bUse", "port", "tmWaitForCore"}},
      {&kQVHttpSection,
       "RuntimeOptions/Network/RC_HTTP",
       {"bUse", "ip", "port", "tmWaitForCore", "tmWaitForNTH", "bUseWaitingCoreRequests", "bEraseRTDataOnChange",
        "bAllowCtrlReq_Present"}},
      {&kQVNciSection,
       "RuntimeOptions/Network/NCI",
       {"bUse", "ip", "port", "NIIport", "tmWaitIntern", "tmWaitForCore", "tmWaitNetwork", "tmCyclicWait",
        "bigDataRate", "qRecvBuffer", "qSendBuffer"}},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(c.section->path, c.path);
    std::vector<std::string> keys;
    for (const SQVSettingKey& key : c.section->keys) keys.emplace_back(key.name);
    EXPECT_EQ(keys, c.keys) << c.path;
  }
  // In the reader's table, in this order, before the link's compression.
  std::vector<std::string> paths;
  for (const SQVSettingsSection& section : QVSettingsSections()) paths.emplace_back(section.path);
  const auto at = std::find(paths.begin(), paths.end(), "RuntimeOptions/Network/RemoteControl");
  ASSERT_NE(at, paths.end());
  ASSERT_GE(paths.end() - at, 5);
  EXPECT_EQ(std::vector<std::string>(at, at + 5),
            (std::vector<std::string>{"RuntimeOptions/Network/RemoteControl", "RuntimeOptions/Network/NBI",
                                      "RuntimeOptions/Network/RC_HTTP", "RuntimeOptions/Network/NCI",
                                      "RuntimeOptions/Network/NCI/DataCompression"}));
}

class NetworkSettingsTest : public EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    SQVSettingsRecords::Init(records_);
    file_ = Root() / "Nuvexa.ini";
  }

  // A settings file with the given sections below RuntimeOptions/Network.
  int Load(const std::string& network, int32_t coreUid) {
    EXPECT_EQ(env_.identity.SetCoreUid(coreUid), 1);
    WriteBytes(file_, "<Qelvar><Nuvexa><RuntimeOptions><Network>" + network +
                          "</Network></RuntimeOptions></Nuvexa></Qelvar>");
    return QVLoadSettingsFile(env_, records_, file_);
  }

  SQVNetworkSettings& Net() { return records_.network; }

  SQVSettingsRecords records_;
  fs::path file_;
};

TEST_F(NetworkSettingsTest, StartValuesHaveNoPortAndEverySwitchOff) {
  const SQVNetworkSettings& net = Net();
  EXPECT_EQ(net.remoteControl.role, 2);
  EXPECT_EQ(net.nbi.role, 3);
  EXPECT_EQ(net.http.role, 4);
  for (const SQVNetThreadParam* param : {&net.remoteControl, &net.nbi, &net.http}) {
    EXPECT_EQ(param->port, 0);
    EXPECT_EQ(param->uidCore, -1);
  }
  EXPECT_EQ(net.nci.port, 0);
  EXPECT_EQ(net.bUseRemoteControl | net.bUseNBI | net.bUseHTTP | net.bUseNCI, 0);
  EXPECT_EQ(net.bAllowCtrlReq_Present, 1);
}

// One file per row: the section as written, the core identity in force, and
// what the records then hold.
TEST_F(NetworkSettingsTest, SectionsTable) {
  const std::string longIp(80, '1');
  const struct {
    const char* name;
    std::string network;
    int32_t uid;
    void (*expect)(const SQVNetworkSettings&);
  } cases[] = {
      {"remote control without an identity is switched off",
       "<RemoteControl bUse=\"1\" port=\"5000\"/>", -1,
       [](const SQVNetworkSettings& n) {
         EXPECT_EQ(n.bUseRemoteControl, 0);
         EXPECT_EQ(n.remoteControl.port, 5000);
         EXPECT_EQ(n.remoteControl.uidCore, -1);
       }},
      {"remote control with an identity stays on",
       "<RemoteControl bUse=\"1\" ip=\"10.1.2.3\" port=\"5000\" tmWaitForCore=\"2500\"/>", 3,
       [](const SQVNetworkSettings& n) {
         EXPECT_EQ(n.bUseRemoteControl, 1);
         EXPECT_STREQ(n.remoteControl.ip, "10.1.2.3");
         EXPECT_EQ(n.remoteControl.tmWaitForCore, 2500u);
         // The identity goes into all four start records.
         EXPECT_EQ(n.remoteControl.uidCore, 3);
         EXPECT_EQ(n.nbi.uidCore, 3);
         EXPECT_EQ(n.http.uidCore, 3);
         EXPECT_EQ(n.nci.uidCore, 3);
       }},
      {"a port outside 0..65535 is not given", "<RemoteControl bUse=\"1\" port=\"70000\"/>", 3,
       [](const SQVNetworkSettings& n) {
         EXPECT_EQ(n.remoteControl.port, 0xFFFF);
         EXPECT_EQ(n.bUseRemoteControl, 1);
       }},
      {"port 0 makes the record invalid", "<RemoteControl bUse=\"1\" port=\"0\"/>", 3,
       [](const SQVNetworkSettings& n) { EXPECT_EQ(n.bUseRemoteControl, 0); }},
      {"an empty address keeps the default, a long one is cut",
       "<RemoteControl ip=\"\"/><RC_HTTP ip=\"" + longIp + "\"/>", 3,
       [](const SQVNetworkSettings& n) {
         EXPECT_STREQ(n.remoteControl.ip, "");
         EXPECT_EQ(std::strlen(n.http.ip), 71u);
       }},
      {"broadcast port", "<NBI bUse=\"1\" port=\"6001\" tmWaitForCore=\"10\"/>", 0,
       [](const SQVNetworkSettings& n) {
         EXPECT_EQ(n.bUseNBI, 1);
         EXPECT_EQ(n.nbi.port, 6001);
         EXPECT_EQ(n.nbi.tmWaitForCore, 10u);
       }},
      {"HTTP keys",
       "<RC_HTTP bUse=\"-1\" port=\"8080\" tmWaitForCore=\"1\" tmWaitForNTH=\"2\" bUseWaitingCoreRequests=\"0\" "
       "bEraseRTDataOnChange=\"0\" bAllowCtrlReq_Present=\"0\"/>",
       1,
       [](const SQVNetworkSettings& n) {
         EXPECT_EQ(n.bUseHTTP, 1) << "any non-zero number is on";
         EXPECT_EQ(n.http.port, 8080);
         EXPECT_EQ(n.http.tmWaitForCore, 1u);
         EXPECT_EQ(n.http.tmWaitForNTH, 2u);
         EXPECT_EQ(n.http.tmWaitHandler2, 15000u);
         EXPECT_EQ(n.http.bUseWaitingCoreRequests, 0);
         EXPECT_EQ(n.http.bEraseRTDataOnChange, 0);
         EXPECT_EQ(n.bAllowCtrlReq_Present, 0);
       }},
      {"HTTP section without the presenter switch gives 1", "<RC_HTTP/>", 1,
       [](const SQVNetworkSettings& n) {
         EXPECT_EQ(n.bAllowCtrlReq_Present, 1);
         EXPECT_EQ(n.http.tmWaitHttp, 2000u);
       }},
      {"link without NIIport is off", "<NCI bUse=\"1\" port=\"7000\"/>", 1,
       [](const SQVNetworkSettings& n) { EXPECT_EQ(n.bUseNCI, 0); }},
      {"link with tmCyclicWait 0 is off", "<NCI bUse=\"1\" port=\"7000\" NIIport=\"7001\" tmCyclicWait=\"0\"/>", 1,
       [](const SQVNetworkSettings& n) { EXPECT_EQ(n.bUseNCI, 0); }},
      {"complete link",
       "<NCI bUse=\"1\" ip=\"10.0.0.9\" port=\"7000\" NIIport=\"7001\" tmWaitIntern=\"1\" tmWaitForCore=\"2\" "
       "tmWaitNetwork=\"3\" tmCyclicWait=\"4\" bigDataRate=\"5\" qRecvBuffer=\"-6\" qSendBuffer=\"65536\"/>",
       2,
       [](const SQVNetworkSettings& n) {
         EXPECT_EQ(n.bUseNCI, 1);
         EXPECT_STREQ(n.nci.ip, "10.0.0.9");
         EXPECT_EQ(n.nci.port, 7000);
         EXPECT_EQ(n.nci.NIIport, 7001);
         EXPECT_EQ(n.nci.tmWaitIntern, 1u);
         EXPECT_EQ(n.nci.tmWaitForCore, 2u);
         EXPECT_EQ(n.nci.tmWaitNetwork, 3u);
         EXPECT_EQ(n.nci.tmCyclicWait, 4u);
         EXPECT_EQ(n.nci.tmWaitReserved, 5000u);
         EXPECT_EQ(n.nci.bigDataRate, 5u);
         EXPECT_EQ(n.nci.qRecvBuffer, 0) << "at least 0";
         EXPECT_EQ(n.nci.qSendBuffer, 65536);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SQVSettingsRecords::Init(records_);
    ASSERT_EQ(Load(c.network, c.uid), 1);
    c.expect(Net());
  }
}

// The switches are not reset: a missing section or key leaves them, unless
// the record they stand for cannot work.
TEST_F(NetworkSettingsTest, TheSwitchesAreKeptButCheckedEvenWithoutTheirSection) {
  const struct {
    const char* name;
    std::string network;
    int32_t uid;
    int32_t expected;
  } cases[] = {
      {"no sections, an identity: the defaults are valid", "", 4, 1},
      {"no sections, no identity", "", -1, 0},
      {"sections without bUse", "<RemoteControl port=\"1\"/><NBI/><RC_HTTP/><NCI port=\"1\" NIIport=\"2\"/>", 4, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SQVSettingsRecords::Init(records_);
    Net().bUseRemoteControl = Net().bUseNBI = Net().bUseHTTP = 1;
    // The link has no ports by default: only the row that names them keeps it.
    Net().bUseNCI = 1;
    ASSERT_EQ(Load(c.network, c.uid), 1);
    EXPECT_EQ(Net().bUseRemoteControl, c.expected);
    EXPECT_EQ(Net().bUseNBI, c.expected);
    EXPECT_EQ(Net().bUseHTTP, c.expected);
    EXPECT_EQ(Net().bUseNCI, c.network.empty() ? 0 : c.expected);
  }
}

// The front end's record over the start records, field by field.
TEST(NetworkOverridesTest, TheRecordOverridesInTableOrder) {
  auto text = [](char (&field)[72], const char* value) { std::strncpy(field, value, sizeof(field) - 1); };
  SQVNetworkSettings base;
  SQVNetworkSettings::Init(base);
  base.bUseHTTP = base.bUseRemoteControl = base.bUseNCI = 1;
  std::strcpy(base.http.ip, "10.0.0.1");
  base.http.port = 80;
  base.nci.qRecvBuffer = 5;
  const struct {
    const char* name;
    void (*set)(SQVAppFrontendData&, decltype(text)&);
    void (*expect)(const SQVNetworkSettings&);
  } cases[] = {
      {"nothing set keeps the file's values", [](SQVAppFrontendData&, decltype(text)&) {},
       [](const SQVNetworkSettings& n) {
         EXPECT_EQ(n.bUseHTTP, 1);
         EXPECT_STREQ(n.http.ip, "10.0.0.1");
         EXPECT_EQ(n.http.port, 80);
         EXPECT_EQ(n.nci.qRecvBuffer, 5);
       }},
      {"switches off", [](SQVAppFrontendData& r, decltype(text)&) { r.bUseHTTP = r.bUseRemoteControl = r.bUseNCI = 0; },
       [](const SQVNetworkSettings& n) { EXPECT_EQ(n.bUseHTTP | n.bUseRemoteControl | n.bUseNCI, 0); }},
      {"addresses and ports",
       [](SQVAppFrontendData& r, decltype(text)& t) {
         t(r.httpIP, "10.0.0.2");
         r.httpPort = 8080;
         t(r.rcIP, "10.0.0.3");
         r.rcPort = 5000;
         t(r.nciIP, "10.0.0.4");
         r.nciPort = 7000;
         r.nciNIIport = 7001;
         r.nciRecvBuffer = 0;
       },
       [](const SQVNetworkSettings& n) {
         EXPECT_STREQ(n.http.ip, "10.0.0.2");
         EXPECT_EQ(n.http.port, 8080);
         EXPECT_STREQ(n.remoteControl.ip, "10.0.0.3");
         EXPECT_EQ(n.remoteControl.port, 5000);
         EXPECT_STREQ(n.nci.ip, "10.0.0.4");
         EXPECT_EQ(n.nci.port, 7000);
         EXPECT_EQ(n.nci.NIIport, 7001);
         EXPECT_EQ(n.nci.qRecvBuffer, 0);
       }},
      {"a port beyond 65535 keeps", [](SQVAppFrontendData& r, decltype(text)&) { r.httpPort = 70000; },
       [](const SQVNetworkSettings& n) { EXPECT_EQ(n.http.port, 80); }},
      {"the core address switches three services on, after everything else",
       [](SQVAppFrontendData& r, decltype(text)& t) {
         r.bUseHTTP = r.bUseRemoteControl = r.bUseNCI = 0;
         t(r.httpIP, "10.0.0.2");
         t(r.coreIP, "192.168.5.5");
       },
       [](const SQVNetworkSettings& n) {
         EXPECT_EQ(n.bUseHTTP & n.bUseRemoteControl & n.bUseNCI, 1);
         EXPECT_STREQ(n.http.ip, "192.168.5.5");
         EXPECT_STREQ(n.remoteControl.ip, "192.168.5.5");
         EXPECT_STREQ(n.nci.ip, "192.168.5.5");
         EXPECT_EQ(n.bUseNBI, 0) << "the broadcast has no override";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SQVAppFrontendData record;
    QVRunTimeEnvironement::QVInitAppFrontendData(record);
    c.set(record, text);
    SQVNetworkSettings settings = base;
    QVApplyNetworkOverrides(settings, record);
    c.expect(settings);
  }
}

}  // namespace
