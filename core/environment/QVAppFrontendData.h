#pragma once
// The start record a front end hands to QVInit. It crosses the library
// boundary as bytes: fixed-width fields only, the window and the module as
// opaque 64-bit ids. The front end zeroes the whole record and sets what it
// needs; every field whose negative value "keeps" leaves the settings file's
// value in force, and so do empty texts and ports of 0 or less.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace QVRunTimeEnvironement {

// The entries are passed on unchanged to the front-end data set of the idle
// scheduler; the front ends leave both tables empty.
struct SQVAppAgentEntry {
  uint8_t bytes[84];
};
struct SQVAppChannelEntry {
  uint8_t bytes[96];
};

struct SQVAppFrontendData {
  uint32_t qAgentEntries;  // 0..4
  SQVAppAgentEntry agentEntries[4];
  uint32_t qChannelEntries;  // 0..4
  SQVAppChannelEntry channelEntries[4];
  // The front end's main window (a platform::messages window or sink id);
  // receives the core's window messages. Kept only when it is a window.
  uint64_t hFrontendWnd;
  // The front end's module id; required (any value but 0).
  uint64_t hModule;
  int32_t qPresenter;  // presenter channels of the standard start script; front ends set 1
  int32_t idleOption;  // kept by the idle scheduler; front ends set 1
  // This core's IPv4 address as a dotted quad; empty for none. Start-up
  // clears the first character when the text is not an IPv4 address.
  char coreIP[72];
  char baseDataPath[260];  // empty keeps the default
  char iniPath[260];       // empty keeps the default
  int32_t bUseHTTP;        // negative keeps
  char httpIP[72];
  int32_t httpPort;           // 0 or negative keeps
  int32_t bUseRemoteControl;  // negative keeps
  char rcIP[72];
  int32_t rcPort;
  int32_t bUseNCI;  // the core link between cores; negative keeps
  char nciIP[72];
  int32_t nciPort;
  int32_t nciNIIport;
  int32_t nciRecvBuffer;       // negative keeps
  int32_t subNetMaskClampTyp;  // applied whenever the core link starts
  int32_t logFileLevel;        // negative keeps the settings file's level
};

static_assert(std::is_trivially_copyable_v<SQVAppFrontendData>);
static_assert(std::is_standard_layout_v<SQVAppFrontendData>);
static_assert(sizeof(SQVAppAgentEntry) == 84);
static_assert(sizeof(SQVAppChannelEntry) == 96);
static_assert(offsetof(SQVAppFrontendData, agentEntries) == 4);
static_assert(offsetof(SQVAppFrontendData, qChannelEntries) == 340);
static_assert(offsetof(SQVAppFrontendData, channelEntries) == 344);
static_assert(offsetof(SQVAppFrontendData, hFrontendWnd) == 728);
static_assert(offsetof(SQVAppFrontendData, hModule) == 736);
static_assert(offsetof(SQVAppFrontendData, qPresenter) == 744);
static_assert(offsetof(SQVAppFrontendData, idleOption) == 748);
static_assert(offsetof(SQVAppFrontendData, coreIP) == 752);
static_assert(offsetof(SQVAppFrontendData, baseDataPath) == 824);
static_assert(offsetof(SQVAppFrontendData, iniPath) == 1084);
static_assert(offsetof(SQVAppFrontendData, bUseHTTP) == 1344);
static_assert(offsetof(SQVAppFrontendData, httpIP) == 1348);
static_assert(offsetof(SQVAppFrontendData, httpPort) == 1420);
static_assert(offsetof(SQVAppFrontendData, bUseRemoteControl) == 1424);
static_assert(offsetof(SQVAppFrontendData, rcIP) == 1428);
static_assert(offsetof(SQVAppFrontendData, rcPort) == 1500);
static_assert(offsetof(SQVAppFrontendData, bUseNCI) == 1504);
static_assert(offsetof(SQVAppFrontendData, nciIP) == 1508);
static_assert(offsetof(SQVAppFrontendData, nciPort) == 1580);
static_assert(offsetof(SQVAppFrontendData, nciNIIport) == 1584);
static_assert(offsetof(SQVAppFrontendData, nciRecvBuffer) == 1588);
static_assert(offsetof(SQVAppFrontendData, subNetMaskClampTyp) == 1592);
static_assert(offsetof(SQVAppFrontendData, logFileLevel) == 1596);
static_assert(sizeof(SQVAppFrontendData) == 1600);

// What both front ends set: the record zeroed, one presenter, idle option 1,
// every keeping field at -1.
inline void QVInitAppFrontendData(SQVAppFrontendData& data) {
  data = SQVAppFrontendData{};
  data.qPresenter = 1;
  data.idleOption = 1;
  data.bUseHTTP = -1;
  data.bUseRemoteControl = -1;
  data.bUseNCI = -1;
  data.nciRecvBuffer = -1;
  data.logFileLevel = -1;
}

}  // namespace QVRunTimeEnvironement
