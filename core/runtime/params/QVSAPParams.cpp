#include "core/runtime/params/QVSAPParams.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "core/runtime/base/QVErrorCodes.h"
#include "platform/fs/FileFacts.h"

int CQVSAP_MultiCalib::TakeBehaviourOptions(const void* block, size_t blockBytes) {
  if (block == nullptr || blockBytes < sizeof(SQVMultiCalibOptions)) {
    error = kQVErrParamMismatch;
    return 0;
  }
  const auto* bytes = static_cast<const uint8_t*>(block);
  // The block sits inside a text field: read it byte-wise, not as words.
  SQVMultiCalibOptions taken;
  std::memcpy(taken.word, bytes, sizeof(taken.word));
  const bool withList = (taken.word[0] & 0x1u) != 0;
  int32_t count = 0;
  if (withList) {
    std::memcpy(&count, bytes + kQVMultiCalibListCountByte, sizeof(count));
    const size_t usable = std::min(blockBytes, kQVMultiCalibOptionBlockBytes);
    const size_t room = (usable - kQVMultiCalibListFirstByte) / sizeof(int32_t);
    if (count < 0 || static_cast<size_t>(count) > room) {
      error = kQVErrParamMismatch;
      return 0;
    }
  }
  CQVArrayT<int32_t> list;
  if (count > 0) {
    if (list.SetCount(static_cast<uint64_t>(count)) != 1) {
      error = kQVErrCreateDynamicList;
      return -1;
    }
    std::memcpy(list.buffer, bytes + kQVMultiCalibListFirstByte, static_cast<size_t>(count) * sizeof(int32_t));
  }
  if (list.count == 0) {
    // Keep the parameter's buffer; only the entries go.
    displayList.Clear();
  } else {
    displayList = std::move(list);
  }
  taken.word[0] &= ~0x1u;
  calibOptions = taken;
  return 1;
}

int32_t CQVSAP_ScriptHost::FieldError() const {
  const size_t length = strnlen(scriptFile, sizeof(scriptFile));
  if (length == 0) return kQVErrNone;
  if (length == sizeof(scriptFile)) return kQVErrParamMismatch;  // not terminated: no usable name
  const std::string path(scriptFile, length);
  namespace pfs = platform::fs;
  const auto facts = pfs::GetFileFacts(path);
  if (!facts.Ok() || !facts.value.IsRegular() || !pfs::CanAccess(path, pfs::AccessCheck::kRead)) {
    return kQVErrParamMismatch;
  }
  return kQVErrNone;
}
