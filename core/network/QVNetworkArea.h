#pragma once
// The network area of the core state: the local adapters and the known hosts,
// this computer's host name and IPv4 addresses, the serial port of the
// information display, the subnet-mask clamp type of the core link, and the
// three network services the core can offer (the HTTP control interface, the
// UDP remote control and the core link between cores) with the address and
// ports each is to listen on.
//
// The services themselves are not built yet: StartHttp, StartRemoteControl
// and StartCoreLink answer 0 ("not started"), so start-up switches each one
// off and logs that it does not listen. The host and adapter look-ups are
// real.
//
// Every operation that reads or changes the lists takes the area's lock:
// results 1 done, -2 refused (error 12 when the area is not ready), or the
// lock's own result with error 70.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/optics/QVSerialPort.h"
#include "core/runtime/sync/QVRWLock.h"
#include "platform/messages/Msg.h"

struct SQVCoreState;

inline constexpr size_t kQVNetTextChars = 72;

// One local network adapter with an IPv4 address.
struct SQVNetAdapter {
  std::string name;       // the interface name ("eth0")
  std::string ip;         // dotted quad
  uint8_t mac[8] = {};    // physical address
  int32_t macLength = 0;  // 0 when the adapter has none
};

// A computer the core knows by name, with its IPv4 addresses.
struct SQVKnownHost {
  int32_t inUse = 1;
  std::string name;
  std::vector<std::string> addresses;
};

// Where one network service is to listen, as the settings and the start
// record leave it.
struct SQVNetServiceConfig {
  int32_t enabled = 0;
  char ip[kQVNetTextChars] = {};
  int32_t port = 0;
  // The core link's second port and receive-buffer size; unused otherwise.
  int32_t port2 = 0;
  int32_t recvBuffer = 0;
};

// True for an IPv4 address in dotted-quad form (inet_pton): four decimal
// numbers 0..255, nothing before or after.
bool QVIsIPv4Address(std::string_view text);
// The rule of a service address that is a physical address: the text after
// its first character holds more than four '-' or ':' characters.
bool IsMacAddressText(std::string_view text);
// Six hexadecimal byte values separated by '-' or ':'; false otherwise.
bool QVParseMacAddress(std::string_view text, uint8_t (&mac)[6]);

struct SQVNetworkArea {
  CQVRWLock lock;
  int32_t ready = 0;
  SQVCoreState* core = nullptr;
  std::vector<SQVNetAdapter> adapters;
  std::vector<SQVKnownHost> knownHosts;
  std::string hostName;
  std::vector<std::string> ownAddresses;
  // This computer's first IPv4 address (empty when it has none).
  char ownAddress[kQVNetTextChars] = {};
  SQVSerialPort serialPort;
  int32_t subNetMaskClampTyp = 0;
  SQVNetServiceConfig http;
  SQVNetServiceConfig remoteControl;
  SQVNetServiceConfig coreLink;

  // Creates the lock (ready when that succeeded) and installs the procedure
  // of the HTTP control interface's window class.
  explicit SQVNetworkArea(SQVCoreState* coreState);
  ~SQVNetworkArea();
  SQVNetworkArea(const SQVNetworkArea&) = delete;
  SQVNetworkArea& operator=(const SQVNetworkArea&) = delete;

  // Empties the adapter and known-host lists and forgets the own host.
  int ResetLists();
  // Gathers the host name, the adapters with IPv4 addresses (loopback
  // excluded) and their addresses. Errors 12, 70, 7 (the system's adapter
  // list could not be read), 43 (no memory).
  int CollectOwnHostAddresses(int32_t* error);
  // Adds a host with its addresses to the known-host list unless an entry in
  // use already carries that name (compared without regard to case): 1
  // added, 0 already known.
  int AddKnownHost(std::string_view name, const std::vector<std::string>& addresses, int32_t* error);
  // The IPv4 address of the local adapter with that physical address (as
  // text, '-' or ':' separated) into ip. 1 found; -2 with error 13 for a text
  // that is no physical address, 21 when no adapter has it.
  int FindAdapterIpByMac(std::string_view macText, char (&ip)[kQVNetTextChars], int32_t* error);

  // The services. Each answers 1 started or 0 not started; none is built
  // yet, so each answers 0.
  int StartHttp();
  int StartRemoteControl();
  int StartCoreLink();
  // Stops whatever service runs (none yet) and closes the serial port.
  void StopServices();

  // Start-up's opening of the information display's serial port: with
  // bUse set and the port not open yet, opens it from the settings under the
  // area's lock. 1 open; 0 nothing to do (bUse 0 or the port open already);
  // -2 unusable settings or the port could not be opened or set up: the port
  // record is closed and bUse cleared, so the display stays off for this
  // run; or the lock's result with error 70.
  int OpenSerialPort(int32_t& bUse, const SQVSerialPortSettings& settings, int32_t* error);

  // The procedure of the HTTP control interface's window (class 8): it
  // forwards the front-end messages (kQVFrontendMessageFirst to Last) to the
  // control server, which is not built yet; everything goes to the default
  // handling.
  static int64_t WatchdogWindowProc(platform::messages::WindowId window, uint32_t message, uint64_t wParam,
                                    int64_t lParam, void* area);
};
