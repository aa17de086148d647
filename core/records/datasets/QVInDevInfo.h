#pragma once
// The input-device information an image input agent publishes about its
// source. A minimal form holding what the data sets need (init, release,
// copy, reset); the capture agents complete the fields.

#include <cstdint>
#include <type_traits>

#include "core/runtime/base/QVArray.h"

struct SQVInDevInfoPlain {
  int32_t tDevice = 0;
  int32_t iDevice = -1;
  int32_t width = 0;
  int32_t height = 0;
  double fps = 0.0;
  char16_t name[72] = {};
};

struct SQVInDevInfo : SQVInDevInfoPlain {
  // Numbers of the formats the source offers.
  CQVArrayT<int32_t> formats;

  SQVInDevInfo() = default;
  SQVInDevInfo(const SQVInDevInfo&) = delete;
  SQVInDevInfo& operator=(const SQVInDevInfo&) = delete;

  // Every plain field to its default, no formats (their memory kept).
  void Init() noexcept {
    static_cast<SQVInDevInfoPlain&>(*this) = SQVInDevInfoPlain{};
    formats.Clear();
  }
  void Reset() noexcept { Init(); }
  // Init, and the format memory freed.
  void Release() noexcept {
    Init();
    formats.Release();
  }
  // The formats, then the plain part. 1; 0 when the formats cannot be copied
  // (the plain part is then not copied).
  int CopyFrom(const SQVInDevInfo& other) noexcept {
    if (&other == this) return 1;
    if (formats.CopyFrom(other.formats) != 1) return 0;
    static_cast<SQVInDevInfoPlain&>(*this) = other;
    return 1;
  }
};

// The input record of a capture or measurement (request 39); empty: zeros
// with iItem and iNext -1.
struct SQVMediaInput {
  int32_t tInput = 0;
  int32_t iItem = -1;
  int32_t iNext = -1;
  int32_t values[5] = {};
};
static_assert(std::is_trivially_copyable_v<SQVMediaInput>);
