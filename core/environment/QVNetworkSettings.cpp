#include "core/environment/QVNetworkSettings.h"

#include <cstring>
#include <string>
#include <string_view>

#include "core/environment/QVEnvironment.h"
#include "core/environment/QVSettingsFile.h"
#include "core/environment/QVSettingsRecords.h"
#include "platform/text/FixedText.h"

namespace {

namespace ptext = platform::text;

SQVNetworkSettings& Network(SQVSettingsContext& context) { return context.records.network; }

// A service whose record cannot work is switched off, and the log says why.
void SwitchOffUnlessValid(SQVSettingsContext& context, int32_t& bUse, bool valid, const char* section) {
  if (bUse == 0 || valid) return;
  bUse = 0;
  context.environment.KeepLogMessage(1, std::string(section) +
                                            ": the service is switched off; its core identity, port or "
                                            "time-outs are missing.");
}

template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
  return std::string_view(field, ::strnlen(field, N));
}

// Ports of the start record are 1..65535; anything else keeps.
void OverridePort(uint16_t& port, int32_t value) {
  if (value > 0 && value <= 0xFFFF) port = static_cast<uint16_t>(value);
}

void OverrideAddress(char (&ip)[kQVNetAddressChars], const char (&value)[72]) {
  if (!FieldText(value).empty()) ptext::CopyText(ip, FieldText(value));
}

}  // namespace

void SQVNetworkSettings::Init(SQVNetworkSettings& settings) {
  std::memset(&settings, 0, sizeof(settings));
  SQVNetThreadParam::InitRemoteControl(settings.remoteControl);
  SQVNetThreadParam::InitNBI(settings.nbi);
  SQVNetThreadParam::InitHttp(settings.http);
  SQVNciStartParam::Init(settings.nci);
  settings.remoteControl.port = 0;
  settings.nbi.port = 0;
  settings.http.port = 0;
  settings.bAllowCtrlReq_Present = 1;
}

void* QVNetworkSettingsRecord(SQVSettingsContext& context) { return &Network(context); }

void QVBeforeRemoteControl(SQVSettingsContext& context) {
  SQVNetThreadParam::InitRemoteControl(Network(context).remoteControl);
  Network(context).remoteControl.uidCore = context.coreUid;
}

void QVAfterRemoteControl(SQVSettingsContext& context, bool) {
  SQVNetworkSettings& network = Network(context);
  SwitchOffUnlessValid(context, network.bUseRemoteControl, network.remoteControl.IsValid() == 1,
                       "RuntimeOptions/Network/RemoteControl");
}

void QVBeforeNBI(SQVSettingsContext& context) {
  SQVNetThreadParam::InitNBI(Network(context).nbi);
  Network(context).nbi.uidCore = context.coreUid;
}

void QVAfterNBI(SQVSettingsContext& context, bool) {
  SQVNetworkSettings& network = Network(context);
  SwitchOffUnlessValid(context, network.bUseNBI, network.nbi.IsValid() == 1, "RuntimeOptions/Network/NBI");
}

void QVBeforeHttp(SQVSettingsContext& context) {
  SQVNetThreadParam::InitHttp(Network(context).http);
  Network(context).http.uidCore = context.coreUid;
}

void QVAfterHttp(SQVSettingsContext& context, bool) {
  SQVNetworkSettings& network = Network(context);
  SwitchOffUnlessValid(context, network.bUseHTTP, network.http.IsValid() == 1, "RuntimeOptions/Network/RC_HTTP");
}

void QVBeforeNci(SQVSettingsContext& context) {
  SQVNciStartParam::Init(Network(context).nci);
  Network(context).nci.uidCore = context.coreUid;
}

void QVAfterNci(SQVSettingsContext& context, bool) {
  SQVNetworkSettings& network = Network(context);
  SwitchOffUnlessValid(context, network.bUseNCI, network.nci.IsValid() == 1, "RuntimeOptions/Network/NCI");
}

void QVApplyNetworkOverrides(SQVNetworkSettings& settings, const QVRunTimeEnvironement::SQVAppFrontendData& record) {
  if (record.bUseHTTP >= 0) settings.bUseHTTP = record.bUseHTTP != 0 ? 1 : 0;
  OverrideAddress(settings.http.ip, record.httpIP);
  OverridePort(settings.http.port, record.httpPort);
  if (record.bUseRemoteControl >= 0) settings.bUseRemoteControl = record.bUseRemoteControl != 0 ? 1 : 0;
  OverrideAddress(settings.remoteControl.ip, record.rcIP);
  OverridePort(settings.remoteControl.port, record.rcPort);
  if (record.bUseNCI >= 0) settings.bUseNCI = record.bUseNCI != 0 ? 1 : 0;
  OverrideAddress(settings.nci.ip, record.nciIP);
  OverridePort(settings.nci.port, record.nciPort);
  OverridePort(settings.nci.NIIport, record.nciNIIport);
  if (record.nciRecvBuffer >= 0) settings.nci.qRecvBuffer = record.nciRecvBuffer;
  // A core address binds all three services to it.
  if (!FieldText(record.coreIP).empty()) {
    settings.bUseNCI = 1;
    settings.bUseHTTP = 1;
    settings.bUseRemoteControl = 1;
    ptext::CopyText(settings.nci.ip, FieldText(record.coreIP));
    ptext::CopyText(settings.http.ip, FieldText(record.coreIP));
    ptext::CopyText(settings.remoteControl.ip, FieldText(record.coreIP));
  }
}
