#pragma once
// The network sections of the settings file: RuntimeOptions/Network/
// RemoteControl, NBI, RC_HTTP and NCI fill the handlers' start records
// (core/network/QVNetStartRecords.h) and the process-wide switches; start-up
// then applies the front end's overrides to the same records
// (QVApplyNetworkOverrides) and starts the services from them.
//
// Each section resets its record and writes the core identity in force into
// it, reads its keys, and then, present or not, switches its service off
// when the switch is on and the record is not valid. The switches themselves
// are never reset by the reader: a missing section or bUse key leaves them as
// they were.

#include <cstdint>

#include "core/environment/QVAppFrontendData.h"
#include "core/environment/QVSettingsTable.h"
#include "core/network/QVNetStartRecords.h"

struct SQVNetworkSettings {
  SQVNetThreadParam remoteControl;  // RemoteControl
  SQVNetThreadParam nbi;            // NBI: playlist notifications broadcast by the file loader
  SQVNetThreadParam http;           // RC_HTTP
  SQVNciStartParam nci;             // NCI
  // The services' bUse switches, start value 0.
  int32_t bUseRemoteControl;
  int32_t bUseNBI;
  int32_t bUseHTTP;
  int32_t bUseNCI;
  // RC_HTTP bAllowCtrlReq_Present: the HTTP control pages may send control
  // requests to the presenter. Start value 1.
  int32_t bAllowCtrlReq_Present;

  // Start values: the records' defaults, except that no port is set (0)
  // until a settings file or the front end names one; every switch off.
  static void Init(SQVNetworkSettings& settings);
};

// The section rows, in reading order.
void* QVNetworkSettingsRecord(SQVSettingsContext& context);
void QVBeforeRemoteControl(SQVSettingsContext& context);
void QVAfterRemoteControl(SQVSettingsContext& context, bool sectionPresent);
void QVBeforeNBI(SQVSettingsContext& context);
void QVAfterNBI(SQVSettingsContext& context, bool sectionPresent);
void QVBeforeHttp(SQVSettingsContext& context);
void QVAfterHttp(SQVSettingsContext& context, bool sectionPresent);
void QVBeforeNci(SQVSettingsContext& context);
void QVAfterNci(SQVSettingsContext& context, bool sectionPresent);

#define QV_NET_FIELD(member) QV_SETTING_FIELD(SQVNetworkSettings, member)

inline constexpr SQVSettingKey kQVRemoteControlKeys[] = {
    QVSettingKey("bUse", EQVSettingForm::kBool, QV_NET_FIELD(bUseRemoteControl), 0).Keep(),
    QVSettingKey("ip", EQVSettingForm::kText, QV_NET_FIELD(remoteControl.ip)),
    QVSettingKey("port", EQVSettingForm::kPort, QV_NET_FIELD(remoteControl.port), 0xFFFF),
    QVSettingKey("tmWaitForCore", EQVSettingForm::kUInt, QV_NET_FIELD(remoteControl.tmWaitForCore), 1000),
};

inline constexpr SQVSettingKey kQVNBIKeys[] = {
    QVSettingKey("bUse", EQVSettingForm::kBool, QV_NET_FIELD(bUseNBI), 0).Keep(),
    QVSettingKey("port", EQVSettingForm::kPort, QV_NET_FIELD(nbi.port), 0xFFFF),
    QVSettingKey("tmWaitForCore", EQVSettingForm::kUInt, QV_NET_FIELD(nbi.tmWaitForCore), 1000),
};

inline constexpr SQVSettingKey kQVHttpKeys[] = {
    QVSettingKey("bUse", EQVSettingForm::kBool, QV_NET_FIELD(bUseHTTP), 0).Keep(),
    QVSettingKey("ip", EQVSettingForm::kText, QV_NET_FIELD(http.ip)),
    QVSettingKey("port", EQVSettingForm::kPort, QV_NET_FIELD(http.port), 0xFFFF),
    QVSettingKey("tmWaitForCore", EQVSettingForm::kUInt, QV_NET_FIELD(http.tmWaitForCore), 5000),
    QVSettingKey("tmWaitForNTH", EQVSettingForm::kUInt, QV_NET_FIELD(http.tmWaitForNTH), 15000),
    QVSettingKey("bUseWaitingCoreRequests", EQVSettingForm::kBool, QV_NET_FIELD(http.bUseWaitingCoreRequests), 1),
    QVSettingKey("bEraseRTDataOnChange", EQVSettingForm::kBool, QV_NET_FIELD(http.bEraseRTDataOnChange), 1),
    QVSettingKey("bAllowCtrlReq_Present", EQVSettingForm::kBool, QV_NET_FIELD(bAllowCtrlReq_Present), 1)
        .KeepWithoutSection(),
};

inline constexpr SQVSettingKey kQVNciKeys[] = {
    QVSettingKey("bUse", EQVSettingForm::kBool, QV_NET_FIELD(bUseNCI), 0).Keep(),
    QVSettingKey("ip", EQVSettingForm::kText, QV_NET_FIELD(nci.ip)),
    QVSettingKey("port", EQVSettingForm::kPort, QV_NET_FIELD(nci.port), 0),
    QVSettingKey("NIIport", EQVSettingForm::kPort, QV_NET_FIELD(nci.NIIport), 0),
    QVSettingKey("tmWaitIntern", EQVSettingForm::kUInt, QV_NET_FIELD(nci.tmWaitIntern), 15000),
    QVSettingKey("tmWaitForCore", EQVSettingForm::kUInt, QV_NET_FIELD(nci.tmWaitForCore), 5000),
    QVSettingKey("tmWaitNetwork", EQVSettingForm::kUInt, QV_NET_FIELD(nci.tmWaitNetwork), 15000),
    QVSettingKey("tmCyclicWait", EQVSettingForm::kUInt, QV_NET_FIELD(nci.tmCyclicWait), 2000),
    QVSettingKey("bigDataRate", EQVSettingForm::kUInt, QV_NET_FIELD(nci.bigDataRate), 0),
    QVSettingKey("qRecvBuffer", EQVSettingForm::kInt, QV_NET_FIELD(nci.qRecvBuffer), 0).AtLeast(0),
    QVSettingKey("qSendBuffer", EQVSettingForm::kInt, QV_NET_FIELD(nci.qSendBuffer), 0).AtLeast(0),
};

#undef QV_NET_FIELD

inline constexpr SQVSettingsSection kQVRemoteControlSection{"RuntimeOptions/Network/RemoteControl",
                                                            QVNetworkSettingsRecord, kQVRemoteControlKeys,
                                                            QVBeforeRemoteControl, QVAfterRemoteControl};
inline constexpr SQVSettingsSection kQVNBISection{"RuntimeOptions/Network/NBI", QVNetworkSettingsRecord, kQVNBIKeys,
                                                  QVBeforeNBI, QVAfterNBI};
inline constexpr SQVSettingsSection kQVHttpSection{"RuntimeOptions/Network/RC_HTTP", QVNetworkSettingsRecord,
                                                   kQVHttpKeys, QVBeforeHttp, QVAfterHttp};
inline constexpr SQVSettingsSection kQVNciSection{"RuntimeOptions/Network/NCI", QVNetworkSettingsRecord, kQVNciKeys,
                                                  QVBeforeNci, QVAfterNci};

// The front end's overrides over the start records, in this order:
// bUseHTTP (0 or more), httpIP (not empty), httpPort, bUseRemoteControl,
// rcIP, rcPort, bUseNCI, nciIP, nciPort, nciNIIport (ports 1..65535; other
// values keep), nciRecvBuffer (0 or more); then a non-empty coreIP switches
// the core link, the HTTP interface and the remote control on with that
// address. Addresses are cut at a UTF-8 character within 71 bytes.
void QVApplyNetworkOverrides(SQVNetworkSettings& settings, const QVRunTimeEnvironement::SQVAppFrontendData& record);
