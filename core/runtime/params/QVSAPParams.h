#pragma once
// The create parameters of the scheduler agents: the idle scheduler, the
// calibration, presentation and service agents. The idle scheduler's factory
// builds them from a behaviour request (the creation argument, run mode,
// origin and option block it carries). Their consumers compare the type code
// (error 3).

#include <cstddef>
#include <cstdint>

#include "core/runtime/base/QVArray.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/entities/QVCreateParams.h"
#include "core/runtime/entities/QVParamTypes.h"

// The front end's start record (owned by the core start-up).
namespace QVRunTimeEnvironement {
struct SQVAppFrontendData;
}

template <class TDerived, class TFields, int32_t kCode>
using CQVSAP_Base =
    CQVCreateParamT<TDerived, CQVAgentCreateParam, TFields, kCode, EQVParamConsumer::kComparesCode>;

// --- Idle scheduler ------------------------------------------------------------

struct SQVSAP_IdleCreateFields {
  // Copied into the parameter of the front-end data set "APP".
  const QVRunTimeEnvironement::SQVAppFrontendData* frontend = nullptr;

  friend bool operator==(const SQVSAP_IdleCreateFields&, const SQVSAP_IdleCreateFields&) = default;
};

class CQVSAP_IdleCreate final
    : public CQVSAP_Base<CQVSAP_IdleCreate, SQVSAP_IdleCreateFields, kQVParamIdleCreate> {};

// --- Calibrations ----------------------------------------------------------------

struct SQVSAP_CalibFields {
  // The low six bits become the flags of the calibration's status record.
  uint32_t fStatus = 0;
  int32_t tVariant = 3;
  // Kept by the agent.
  int32_t valA = 0;
  int32_t valB = 0;
  // The mode of the calibration's status record.
  int32_t tMode = 0;

  friend bool operator==(const SQVSAP_CalibFields&, const SQVSAP_CalibFields&) = default;
};

struct SQVSAP_ShortCalibFields {
  uint32_t fStatus = 0;
  int32_t tVariant = 3;
  int32_t tMode = 0;

  friend bool operator==(const SQVSAP_ShortCalibFields&, const SQVSAP_ShortCalibFields&) = default;
};

class CQVSAP_SingleCalib final
    : public CQVSAP_Base<CQVSAP_SingleCalib, SQVSAP_CalibFields, kQVParamSingleCalib> {};
class CQVSAP_ScatterCalib final
    : public CQVSAP_Base<CQVSAP_ScatterCalib, SQVSAP_ShortCalibFields, kQVParamScatterCalib> {};
class CQVSAP_3DModelCalib final
    : public CQVSAP_Base<CQVSAP_3DModelCalib, SQVSAP_ShortCalibFields, kQVParam3DModelCalib> {};
class CQVSAP_RoundCaveCalib final
    : public CQVSAP_Base<CQVSAP_RoundCaveCalib, SQVSAP_CalibFields, kQVParamRoundCaveCalib> {};

// A network calibration runs only as an inter-process task (mode 3).
class CQVSAP_NetCalib final : public CQVSAP_Base<CQVSAP_NetCalib, SQVSAP_CalibFields, kQVParamNetCalib> {
 public:
  int32_t FieldError() const { return tMode == 3 ? kQVErrNone : kQVErrParamMismatch; }
  // Bits 1 to 5 of fStatus with bit 0 always on.
  uint32_t StatusFlags() const { return (fStatus & 0x3Eu) | 0x1u; }
};

// --- Multi-projector calibration -------------------------------------------------

// The calibration options of a behaviour request: 15 words, single-precision
// values among them.
struct SQVMultiCalibOptions {
  uint32_t word[15] = {0, 0, 0, 0, 0, QVFloatWord(1.3333334f), QVFloatWord(1.2f), 0, 0, 0, 0, 0, 0, 0,
                       0xFFFFFFFFu};

  friend bool operator==(const SQVMultiCalibOptions&, const SQVMultiCalibOptions&) = default;
};
static_assert(sizeof(SQVMultiCalibOptions) == 60);

// The option block of a behaviour request that creates a multi-projector
// calibration (the request's 260-byte text field): the 15 option words, and,
// when bit 0 of word 0 is set, a display list whose count is word 13 and
// whose entries start at word 14, as far as the block reaches.
inline constexpr size_t kQVMultiCalibOptionBlockBytes = 260;
inline constexpr size_t kQVMultiCalibListCountByte = 52;
inline constexpr size_t kQVMultiCalibListFirstByte = 56;
inline constexpr size_t kQVMultiCalibListMax =
    (kQVMultiCalibOptionBlockBytes - kQVMultiCalibListFirstByte) / sizeof(int32_t);
static_assert(kQVMultiCalibListMax == 51);

struct SQVSAP_MultiCalibFields {
  uint32_t fStatus = 0;
  // 1, or any other value for variant 2.
  int32_t tVariant = 3;
  // Kept by the agent: a core-wide value and one from the front end's start
  // data.
  int32_t valA = 0;
  int32_t valB = 0;
  // 3: driven by an inter-process task (of kind 49, which must be pending);
  // the display list is then ignored.
  int32_t tMode = 0;
  SQVMultiCalibOptions calibOptions;

  friend bool operator==(const SQVSAP_MultiCalibFields&, const SQVSAP_MultiCalibFields&) = default;
};

class CQVSAP_MultiCalib final
    : public CQVSAP_Base<CQVSAP_MultiCalib, SQVSAP_MultiCalibFields, kQVParamMultiCalib> {
 public:
  // The display ids the calibration is restricted to; copied by the agent.
  CQVArrayT<int32_t> displayList;

  void ResetOwned() { displayList.Clear(); }
  void Destroy() override {
    displayList.Release();
    CQVAgentCreateParam::Destroy();
  }
  int CopyOwned(const CQVSAP_MultiCalib& from) { return displayList.CopyFrom(from.displayList); }

  // Fills the options and the display list from a behaviour request's option
  // block of blockBytes bytes (the factory passes the whole 260-byte field).
  // The request may come from another core, so the list's count is bounded
  // by the entries the block can hold (at most 51): a negative count or one
  // beyond that is refused. Bit 0 of word 0 is cleared in what is taken.
  // 1 taken; 0 refused (error 13; nothing changed); -1 no memory for the
  // list (error 43; nothing changed).
  int TakeBehaviourOptions(const void* block, size_t blockBytes);

  // Variant 1 runs as 1, any other as 2.
  int32_t EffectiveVariant() const { return tVariant == 1 ? 1 : 2; }
  // The flags of the calibration's status record.
  uint32_t StatusFlags() const { return fStatus & 0x3Fu; }
  // The display list restricts the calibration except in mode 3.
  bool UsesDisplayList() const { return tMode != 3; }
  // The options as the agent takes them over: bit 0 of word 0 cleared.
  SQVMultiCalibOptions TakenCalibOptions() const {
    SQVMultiCalibOptions taken = calibOptions;
    taken.word[0] &= ~0x1u;
    return taken;
  }
};

// --- Presentation and services ---------------------------------------------------

struct SQVSAP_PresenterFields {
  int32_t createArg = 0;
  int32_t runMode = 3;
  int32_t frontendOption = 0;

  friend bool operator==(const SQVSAP_PresenterFields&, const SQVSAP_PresenterFields&) = default;
};

class CQVSAP_Presenter final
    : public CQVSAP_Base<CQVSAP_Presenter, SQVSAP_PresenterFields, kQVParamPresenter> {};
class CQVSAP_NetPresenter final
    : public CQVSAP_Base<CQVSAP_NetPresenter, SQVSAP_PresenterFields, kQVParamNetPresenter> {};

// One value that the creator sets.
struct SQVSAP_ValueFields {
  int32_t value = 0;

  friend bool operator==(const SQVSAP_ValueFields&, const SQVSAP_ValueFields&) = default;
};

class CQVSAP_GUIService final
    : public CQVSAP_Base<CQVSAP_GUIService, SQVSAP_ValueFields, kQVParamGUIService> {};
class CQVSAP_NetworkController final
    : public CQVSAP_Base<CQVSAP_NetworkController, SQVSAP_ValueFields, kQVParamNetworkController> {};
class CQVSAP_DirectRenderer final
    : public CQVSAP_Base<CQVSAP_DirectRenderer, SQVSAP_ValueFields, kQVParamDirectRenderer> {};
class CQVSAP_NativeWarpUse final
    : public CQVSAP_Base<CQVSAP_NativeWarpUse, SQVSAP_ValueFields, kQVParamNativeWarpUse> {};

struct SQVSAP_NoFields {
  friend bool operator==(const SQVSAP_NoFields&, const SQVSAP_NoFields&) = default;
};

class CQVSAP_CalibCommerce final
    : public CQVSAP_Base<CQVSAP_CalibCommerce, SQVSAP_NoFields, kQVParamCalibCommerce> {};

struct SQVSAP_3DModelTreatingFields {
  uint32_t fStatus = 0;
  int32_t tVariant = 3;
  int32_t tMode = 0;
  int32_t value = 1;

  friend bool operator==(const SQVSAP_3DModelTreatingFields&, const SQVSAP_3DModelTreatingFields&) = default;
};

class CQVSAP_3DModelTreating final
    : public CQVSAP_Base<CQVSAP_3DModelTreating, SQVSAP_3DModelTreatingFields, kQVParam3DModelTreating> {};

struct SQVSAP_ScriptHostFields {
  uint32_t fStatus = 0;
  int32_t value = 0;
  // Empty: no script file.
  char scriptFile[260] = {};

  friend bool operator==(const SQVSAP_ScriptHostFields&, const SQVSAP_ScriptHostFields&) = default;
};

class CQVSAP_ScriptHost final
    : public CQVSAP_Base<CQVSAP_ScriptHost, SQVSAP_ScriptHostFields, kQVParamScriptHost> {
 public:
  // A named script file must exist as a file and be readable.
  int32_t FieldError() const;
};

struct SQVSAP_AbstractDisplayFields {
  // The data set the display reads; must not be negative.
  int32_t idSourceDataSet = -1;
  int32_t runMode = 2;
  // Only the low two bits are kept.
  int32_t displayParam = 0;
  SQVDisplayOptions display;
  int32_t value1 = 0;
  int32_t value2 = 5;
  char displayName[72] = {};
  int32_t value3 = -1;
  SQVDx9ParamBlock dx9Param;

  friend bool operator==(const SQVSAP_AbstractDisplayFields&, const SQVSAP_AbstractDisplayFields&) = default;
};

class CQVSAP_AbstractDisplay final
    : public CQVSAP_Base<CQVSAP_AbstractDisplay, SQVSAP_AbstractDisplayFields, kQVParamAbstractDisplay> {
 public:
  int32_t FieldError() const { return idSourceDataSet >= 0 ? kQVErrNone : kQVErrParamMismatch; }
  int32_t KeptDisplayParam() const { return displayParam & 0x3; }
};

struct SQVSAP_CamBasedCalibFields {
  int32_t createArg = 0;
  int32_t runMode = 2;
  int32_t origin = 0;

  friend bool operator==(const SQVSAP_CamBasedCalibFields&, const SQVSAP_CamBasedCalibFields&) = default;
};

// The agent also reads the base part's creation value.
class CQVSAP_CamBasedCalib final
    : public CQVSAP_Base<CQVSAP_CamBasedCalib, SQVSAP_CamBasedCalibFields, kQVParamCamBasedCalib> {};
