#pragma once
// The create parameters of the data sets that take initial values from their
// creator: the front-end data set "APP" and the GUI data sets. Every other
// data set is created with a plain CQVDataSetCreateParam. Their consumers
// compare the type code (error 3).

#include <cstdint>

#include "core/runtime/base/QVArray.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/entities/QVCreateParams.h"
#include "core/runtime/entities/QVParamTypes.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "platform/messages/Msg.h"

template <class TDerived, class TFields, int32_t kCode>
using CQVDSP_Base =
    CQVCreateParamT<TDerived, CQVDataSetCreateParam, TFields, kCode, EQVParamConsumer::kComparesCode>;

// --- Front-end data set "APP" ------------------------------------------------

// The tables of the front end's start record: up to four input entries of 84
// bytes and up to four output entries of 96 bytes, passed on unread.
inline constexpr int32_t kQVFrontendDefsMax = 4;
inline constexpr size_t kQVFrontendInputDefBytes = 84;
inline constexpr size_t kQVFrontendOutputDefBytes = 96;

struct SQVDSP_AppFrontendFields {
  platform::messages::WindowId hFrontendWnd = platform::messages::kNoWindow;
  int32_t qInputDef = 0;
  uint8_t inputDefs[kQVFrontendDefsMax][kQVFrontendInputDefBytes] = {};
  int32_t qOutputDef = 0;
  uint8_t outputDefs[kQVFrontendDefsMax][kQVFrontendOutputDefBytes] = {};

  friend bool operator==(const SQVDSP_AppFrontendFields&, const SQVDSP_AppFrontendFields&) = default;
};

class CQVDSP_AppFrontend final
    : public CQVDSP_Base<CQVDSP_AppFrontend, SQVDSP_AppFrontendFields, kQVParamAppFrontend> {
 public:
  // The data set copies entries by count and holds four of each: a count
  // outside 0..4 is refused.
  int32_t FieldError() const {
    const bool ok = qInputDef >= 0 && qInputDef <= kQVFrontendDefsMax && qOutputDef >= 0 &&
                    qOutputDef <= kQVFrontendDefsMax;
    return ok ? kQVErrNone : kQVErrParamMismatch;
  }

  // Takes the window and count entries of each table from the start record
  // (the tables beyond the counts are zeroed). 1; 0 when a count is above 4
  // or entries are missing for a count (nothing changed).
  int SetFrontend(platform::messages::WindowId window, uint32_t inputCount, const void* inputs,
                  uint32_t outputCount, const void* outputs);
};

// --- GUI data sets ---------------------------------------------------------------

struct SQVDSP_GUIDataFields {
  platform::messages::WindowId hWnd = platform::messages::kNoWindow;
  // The interaction type (50: none).
  int32_t tInteraction = kQVGUIInteractionNone;

  friend bool operator==(const SQVDSP_GUIDataFields&, const SQVDSP_GUIDataFields&) = default;
};

class CQVDSP_GUIData final : public CQVDSP_Base<CQVDSP_GUIData, SQVDSP_GUIDataFields, kQVParamGUIData> {
 public:
  // The interaction's control entries; the data set copies them (error 43
  // when that fails). The parameter owns the array, not the control data the
  // entries refer to.
  CQVArrayT<SQVGUIInteractionEntry> entries;

  void ResetOwned() { entries.Clear(); }
  int CopyOwned(const CQVDSP_GUIData& from) { return entries.CopyFrom(from.entries); }
};
