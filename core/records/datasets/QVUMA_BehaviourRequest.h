#pragma once
// The behaviour request a front end, a remote core or a controlling process
// hands to the idle scheduler (create a calibration, a presenter, an export,
// open or save a file ...). It crosses the library boundary, so its layout
// is fixed; the pointers are the caller's and never leave the process.
//
// It belongs with the exported interface's records and moves there when that
// header exists; the data sets that queue it only copy it.

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct SQVReplySlot;

struct SQVUMA_BehaviourRequest {
  uint32_t tKind = 0;       // request kind 1..32
  uint32_t tBehaviour = 0;  // behaviour type, or the sub type of the kind
  int32_t idAgent = -1;     // target agent; -1 none
  int32_t bExclusive = 0;
  int32_t bNotify = 0;
  int32_t bRunModeOne = 0;
  int32_t nCreateArg = 0;
  int32_t fFlags = 0;
  void* pData = nullptr;
  void* pCtrlData = nullptr;  // SQVUMA_GUICtrlData* receiving the result
  int32_t nError = 0;
  int32_t nValue = 0;
  int32_t idSourceDataSet = 0;
  int32_t tDisplayRunMode = 0;
  int32_t nDisplayParam = 0;
  // A file name, or an option block of the behaviour (e.g. the
  // multi-calibration options: 15 words, a display list from word 14).
  char strFileName[260] = {};
  int32_t tOrigin = 0;
  char strSender[72] = {};
  int32_t idRequester = -1;
  // The reply slot the sender waits on; null when it does not wait.
  SQVReplySlot* pCompletion = nullptr;
};
static_assert(sizeof(SQVUMA_BehaviourRequest) == 416);
static_assert(offsetof(SQVUMA_BehaviourRequest, tBehaviour) == 4);
static_assert(offsetof(SQVUMA_BehaviourRequest, idAgent) == 8);
static_assert(offsetof(SQVUMA_BehaviourRequest, bExclusive) == 12);
static_assert(offsetof(SQVUMA_BehaviourRequest, bNotify) == 16);
static_assert(offsetof(SQVUMA_BehaviourRequest, bRunModeOne) == 20);
static_assert(offsetof(SQVUMA_BehaviourRequest, nCreateArg) == 24);
static_assert(offsetof(SQVUMA_BehaviourRequest, fFlags) == 28);
static_assert(offsetof(SQVUMA_BehaviourRequest, pData) == 32);
static_assert(offsetof(SQVUMA_BehaviourRequest, pCtrlData) == 40);
static_assert(offsetof(SQVUMA_BehaviourRequest, nError) == 48);
static_assert(offsetof(SQVUMA_BehaviourRequest, nValue) == 52);
static_assert(offsetof(SQVUMA_BehaviourRequest, idSourceDataSet) == 56);
static_assert(offsetof(SQVUMA_BehaviourRequest, tDisplayRunMode) == 60);
static_assert(offsetof(SQVUMA_BehaviourRequest, nDisplayParam) == 64);
static_assert(offsetof(SQVUMA_BehaviourRequest, strFileName) == 68);
static_assert(offsetof(SQVUMA_BehaviourRequest, tOrigin) == 328);
static_assert(offsetof(SQVUMA_BehaviourRequest, strSender) == 332);
static_assert(offsetof(SQVUMA_BehaviourRequest, idRequester) == 404);
static_assert(offsetof(SQVUMA_BehaviourRequest, pCompletion) == 408);
static_assert(std::is_trivially_copyable_v<SQVUMA_BehaviourRequest>);
