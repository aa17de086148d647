#pragma once
// The start records of the core's network handlers, as the settings reader
// fills them (RuntimeOptions/Network/RemoteControl, NBI, RC_HTTP and NCI)
// and start-up then overrides with the front end's wishes: the UDP remote
// control, the UDP broadcast of playlist notifications, the HTTP control
// interface and the TCP command link between cores. A handler takes its role,
// protocol, port, address and time-outs from its record.
//
// Fields are in the records' own order with fixed widths; the words that no
// key sets are kept as reserved fields.

#include <cstddef>
#include <cstdint>

inline constexpr size_t kQVNetAddressChars = 72;

// Roles and protocols of SQVNetThreadParam.
inline constexpr int32_t kQVNetRoleRemoteControl = 2;
inline constexpr int32_t kQVNetRoleNBI = 3;
inline constexpr int32_t kQVNetRoleHttp = 4;
inline constexpr int32_t kQVNetProtocolTCP = 1;
inline constexpr int32_t kQVNetProtocolUDP = 2;

// The start record of a UDP or TCP thread handler.
struct SQVNetThreadParam {
  int32_t role;
  int32_t uidCore;  // the core identity; -1 none
  int32_t protocol;
  uint16_t port;  // 0xFFFF unless the settings name one
  char ip[kQVNetAddressChars];  // narrow text; empty: every local address
  // The handler's three time-outs, ms; the first is tmWaitForNTH.
  uint32_t tmWaitForNTH;
  uint32_t tmWaitHandler2;
  uint32_t tmWaitHandler3;
  uint32_t reserved0;
  uint64_t reserved1;
  uint32_t reserved2;
  uint64_t reservedPointer;
  uint32_t tmWaitForCore;  // ms
  // HTTP only.
  uint32_t tmWaitHttp;  // ms
  int32_t bUseWaitingCoreRequests;
  int32_t bEraseRTDataOnChange;
  uint64_t httpReservedPointer;

  // The defaults of RemoteControl: role 2, UDP, port 0xFFFF, no address,
  // time-outs 15000, 15000 and 10000, 1000 for the core; identity -1.
  static void InitRemoteControl(SQVNetThreadParam& param);
  // NBI: as RemoteControl with role 3.
  static void InitNBI(SQVNetThreadParam& param);
  // RC_HTTP: role 4, TCP, 5000 for the core, the HTTP time-out 2000 and both
  // HTTP switches on.
  static void InitHttp(SQVNetThreadParam& param);
  // 1 when the identity is 0 or more and the port above 0, else 0.
  int IsValid() const;
};
static_assert(offsetof(SQVNetThreadParam, uidCore) == 4);
static_assert(offsetof(SQVNetThreadParam, protocol) == 8);
static_assert(offsetof(SQVNetThreadParam, port) == 12);
static_assert(offsetof(SQVNetThreadParam, ip) == 14);
static_assert(offsetof(SQVNetThreadParam, tmWaitForNTH) == 88);
static_assert(offsetof(SQVNetThreadParam, reserved0) == 100);
static_assert(offsetof(SQVNetThreadParam, reserved1) == 104);
static_assert(offsetof(SQVNetThreadParam, reserved2) == 112);
static_assert(offsetof(SQVNetThreadParam, reservedPointer) == 120);
static_assert(offsetof(SQVNetThreadParam, tmWaitForCore) == 128);
static_assert(offsetof(SQVNetThreadParam, tmWaitHttp) == 132);
static_assert(offsetof(SQVNetThreadParam, bUseWaitingCoreRequests) == 136);
static_assert(offsetof(SQVNetThreadParam, bEraseRTDataOnChange) == 140);
static_assert(offsetof(SQVNetThreadParam, httpReservedPointer) == 144);
static_assert(sizeof(SQVNetThreadParam) == 152);

// The start record of the command link between cores.
struct SQVNciStartParam {
  int32_t uidCore;  // -1 none
  uint32_t tmWaitIntern;   // ms
  uint32_t tmWaitNetwork;  // ms
  uint32_t tmWaitReserved;  // ms, no key
  uint32_t tmWaitForCore;  // ms
  uint32_t tmCyclicWait;   // ms
  uint32_t bigDataRate;
  int32_t qRecvBuffer;  // bytes, 0 or more
  int32_t qSendBuffer;  // bytes, 0 or more
  char ip[kQVNetAddressChars];
  uint16_t port;
  uint16_t NIIport;

  // Identity -1, 15000, 15000, 5000, 5000, 2000, the rest 0.
  static void Init(SQVNciStartParam& param);
  // 1 when the identity is 0 or more, both ports above 0 and tmWaitIntern,
  // tmWaitNetwork, tmWaitForCore and tmCyclicWait above 0.
  int IsValid() const;
};
static_assert(offsetof(SQVNciStartParam, tmWaitReserved) == 12);
static_assert(offsetof(SQVNciStartParam, tmCyclicWait) == 20);
static_assert(offsetof(SQVNciStartParam, qSendBuffer) == 32);
static_assert(offsetof(SQVNciStartParam, ip) == 36);
static_assert(offsetof(SQVNciStartParam, port) == 108);
static_assert(offsetof(SQVNciStartParam, NIIport) == 110);
static_assert(sizeof(SQVNciStartParam) == 112);
