#pragma once
// The start record of the HTTP control interface as the settings section
// RuntimeOptions/Network/RC_HTTP fills it: the web server's role, owner,
// protocol, address and port, its handler time-outs and its two options.
// The record has the shape of the network thread start records (the UDP
// remote control and the playlist broadcast use the same fields with other
// defaults); the settings reader writes the defaults before it reads the
// keys, so a missing key keeps them.

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Role of a network thread handler: the web server of the control interface.
inline constexpr int32_t kQVNetRoleHttpServer = 4;
// Transport of a handler: 1 TCP, 2 UDP.
inline constexpr int32_t kQVNetProtocolTcp = 1;
inline constexpr int32_t kQVNetProtocolUdp = 2;
// A port nobody set.
inline constexpr uint16_t kQVNetPortUnset = 0xFFFF;

struct SQVRemoteControlSettings {
  int32_t tRole;
  // The core that owns the handler; -1 until start-up writes it.
  int32_t uidCore;
  int32_t tProtocol;
  uint16_t port;
  char ip[72];
  // Stop and request time-outs of the handler, ms.
  uint32_t tmWaitForNTH;
  uint32_t tmWaitRequest;
  // The third handler time-out, ms.
  uint64_t tmWaitHandler;
  uint64_t value64;
  int32_t value32;
  void* pContext;
  // How long a request waits for the core, ms.
  uint32_t tmWaitForCore;
  uint32_t tmCyclicWait;
  int32_t bUseWaitingCoreRequests;
  int32_t bEraseRTDataOnChange;
  // The handler's request callback; null until the interface starts.
  void* pCallback;
};
static_assert(offsetof(SQVRemoteControlSettings, port) == 12);
static_assert(offsetof(SQVRemoteControlSettings, ip) == 14);
static_assert(offsetof(SQVRemoteControlSettings, tmWaitForNTH) == 88);
static_assert(offsetof(SQVRemoteControlSettings, tmWaitHandler) == 96);
static_assert(offsetof(SQVRemoteControlSettings, value32) == 112);
static_assert(offsetof(SQVRemoteControlSettings, pContext) == 120);
static_assert(offsetof(SQVRemoteControlSettings, tmWaitForCore) == 128);
static_assert(offsetof(SQVRemoteControlSettings, bEraseRTDataOnChange) == 140);
static_assert(offsetof(SQVRemoteControlSettings, pCallback) == 144);
static_assert(sizeof(SQVRemoteControlSettings) == 152);
static_assert(std::is_trivially_copyable_v<SQVRemoteControlSettings>);

// Role 4, owner -1, TCP, port unset, no address, time-outs 15000, 15000 and
// 10000, the three values 0, no context, core wait 5000, cyclic wait 2000,
// both options on, no callback. Null is ignored.
void InitRemoteControlSettings(SQVRemoteControlSettings* settings) noexcept;
