#pragma once
// Entries of the list definitions of task scripts: a key (a number or a
// name) mapped to a value (a text, with a number beside it). When a step
// refers to a list with a value, the script host takes the entry whose key
// lies nearest to that value.

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Kinds of the key and of the value; any other kind makes the key a name.
inline constexpr int32_t kQVScriptInt = 1;
inline constexpr int32_t kQVScriptFloat = 2;
inline constexpr int32_t kQVScriptDouble = 3;

struct SQVScriptValue {
  int32_t keyKind;
  char keyName[76];
  // int32, float or double by keyKind, in the first bytes.
  uint8_t keyNumber[8];
  int32_t valueKind;
  char valueText[1028];
  // int32, float or double by valueKind.
  uint8_t valueNumber[8];

  // The whole record; a null source clears it.
  void CopyFrom(const SQVScriptValue* source) noexcept;

  // The number slots read and written as their kind says.
  int32_t KeyInt() const noexcept;
  float KeyFloat() const noexcept;
  double KeyDouble() const noexcept;
  void SetKeyInt(int32_t v) noexcept;
  void SetKeyFloat(float v) noexcept;
  void SetKeyDouble(double v) noexcept;
  int32_t ValueInt() const noexcept;
  float ValueFloat() const noexcept;
  double ValueDouble() const noexcept;
  void SetValueInt(int32_t v) noexcept;
  void SetValueFloat(float v) noexcept;
  void SetValueDouble(double v) noexcept;
};
static_assert(std::is_trivially_copyable_v<SQVScriptValue>);
static_assert(sizeof(SQVScriptValue) == 1128);
static_assert(offsetof(SQVScriptValue, keyName) == 4);
static_assert(offsetof(SQVScriptValue, keyNumber) == 80);
static_assert(offsetof(SQVScriptValue, valueKind) == 88);
static_assert(offsetof(SQVScriptValue, valueText) == 92);
static_assert(offsetof(SQVScriptValue, valueNumber) == 1120);

// Finds the entry of the list whose key lies nearest to the probe's value.
// A numeric probe (value kind 1 to 3) is compared with the keys of the same
// kind by absolute difference (integers as 64-bit, so no pair of int32 keys
// overflows; a NaN difference never wins); without such a key, or for any
// other kind, the value text is compared with the key names without regard
// to ASCII case, by the difference of the first differing characters. The
// first entry wins a tie. 1 with *index set; 0 with *index -1 for an empty
// list, a missing probe or an empty probe text.
int32_t QVFindNearestListEntry(int32_t* index, const SQVScriptValue* probe, const SQVScriptValue* entries,
                               uint64_t count) noexcept;
