#pragma once
// The settings file's tables. Every section of Nuvexa.ini is one row of a
// section table (its path below Qelvar/Nuvexa, the record it fills, what
// runs before and after it) and every key one row of that section's key
// table: its attribute name, its form, its rule, its default and its
// destination field. The reader (QVSettingsFile.h) runs the tables; adding
// the keys of a section is adding data here, not code.
//
// A key counts as given when its attribute exists, its text is not empty and
// the conversion of its form succeeds. A given value is then limited by the
// key's rule and stored; a key that is not given gets its default or keeps
// its value, as its missing-rule says. Defaults are held values (a delay
// written in seconds and held in milliseconds has its default in
// milliseconds).
//
// Example rows:
//   QVSettingKey("AutoRestartDelay", EQVSettingForm::kInt,
//                QV_SETTING_FIELD(SQVDebugOptions, autoRestartDelayMs), 2000)
//       .Clamp(0, 60).Scale(1000).KeepWithoutSection()
//   QVSettingKey("LogFileLevel", EQVSettingForm::kInt,
//                QV_SETTING_FIELD(SQVDebugOptions, logFileLevel), 0)
//       .AtLeast(0).KeepWithoutSection()

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>

#include "platform/xml/Node.h"

struct SQVSettingsContext;

// How a value is written in the file and converted.
enum class EQVSettingForm : int32_t {
  kBool,     // an integer; any non-zero value is 1
  kInt,      // signed 32-bit (variant conversion, halves to even)
  kUInt,     // unsigned 32-bit
  kPort,     // 0..65535; outside fails
  kReal,     // 32-bit float, '.' as decimal point whatever the locale
  kDouble,   // 64-bit float
  kText,     // any text, taken as it is
  kLetters,  // each listed letter (either case) sets its flag; others ignored
  kChoice,   // an integer mapped through the choice table
};

// The destination field's type.
enum class EQVSettingFieldType : int32_t {
  kInt32,
  kUInt32,
  kInt64,
  kUInt16,
  kUInt8,
  kFloat,
  kDouble,
  kNarrowText,  // char[N], UTF-8 bytes
  kWideText,    // char16_t[N]
};

// What a key that is not given does.
enum class EQVSettingMissing : int32_t {
  kDefault,             // the default
  kKeepWithoutSection,  // the default when the section exists, unchanged when it is missing
  kKeep,                // unchanged
};

struct SQVSettingField {
  uint32_t offset;
  EQVSettingFieldType type;
  uint32_t capacity;  // text fields: characters with the terminating NUL
  uint32_t copies;    // number fields: the value is written into this many consecutive fields
};

template <typename T>
struct QVSettingFieldTraits;
template <>
struct QVSettingFieldTraits<int32_t> {
  static constexpr EQVSettingFieldType kType = EQVSettingFieldType::kInt32;
  static constexpr uint32_t kCapacity = 0;
  static constexpr uint32_t kCopies = 1;
};
template <>
struct QVSettingFieldTraits<uint32_t> {
  static constexpr EQVSettingFieldType kType = EQVSettingFieldType::kUInt32;
  static constexpr uint32_t kCapacity = 0;
  static constexpr uint32_t kCopies = 1;
};
template <>
struct QVSettingFieldTraits<int64_t> {
  static constexpr EQVSettingFieldType kType = EQVSettingFieldType::kInt64;
  static constexpr uint32_t kCapacity = 0;
  static constexpr uint32_t kCopies = 1;
};
template <>
struct QVSettingFieldTraits<uint16_t> {
  static constexpr EQVSettingFieldType kType = EQVSettingFieldType::kUInt16;
  static constexpr uint32_t kCapacity = 0;
  static constexpr uint32_t kCopies = 1;
};
template <>
struct QVSettingFieldTraits<uint8_t> {
  static constexpr EQVSettingFieldType kType = EQVSettingFieldType::kUInt8;
  static constexpr uint32_t kCapacity = 0;
  static constexpr uint32_t kCopies = 1;
};
template <>
struct QVSettingFieldTraits<float> {
  static constexpr EQVSettingFieldType kType = EQVSettingFieldType::kFloat;
  static constexpr uint32_t kCapacity = 0;
  static constexpr uint32_t kCopies = 1;
};
template <>
struct QVSettingFieldTraits<double> {
  static constexpr EQVSettingFieldType kType = EQVSettingFieldType::kDouble;
  static constexpr uint32_t kCapacity = 0;
  static constexpr uint32_t kCopies = 1;
};
template <size_t N>
struct QVSettingFieldTraits<char[N]> {
  static constexpr EQVSettingFieldType kType = EQVSettingFieldType::kNarrowText;
  static constexpr uint32_t kCapacity = N;
  static constexpr uint32_t kCopies = 1;
};
template <size_t N>
struct QVSettingFieldTraits<char16_t[N]> {
  static constexpr EQVSettingFieldType kType = EQVSettingFieldType::kWideText;
  static constexpr uint32_t kCapacity = N;
  static constexpr uint32_t kCopies = 1;
};
// An array of numbers: the same value goes into every element.
template <typename T, size_t N>
requires std::is_arithmetic_v<T>
struct QVSettingFieldTraits<T[N]> {
  static constexpr EQVSettingFieldType kType = QVSettingFieldTraits<T>::kType;
  static constexpr uint32_t kCapacity = 0;
  static constexpr uint32_t kCopies = N;
};

// The destination of a key: a member of the section's record, with its type
// taken from the member's declaration.
#define QV_SETTING_FIELD(Record, member)                                                        \
  (SQVSettingField{static_cast<uint32_t>(offsetof(Record, member)),                             \
                   QVSettingFieldTraits<std::remove_cv_t<decltype(Record::member)>>::kType,     \
                   QVSettingFieldTraits<std::remove_cv_t<decltype(Record::member)>>::kCapacity, \
                   QVSettingFieldTraits<std::remove_cv_t<decltype(Record::member)>>::kCopies})

struct SQVSettingChoice {
  int32_t given;
  int32_t code;
};

struct SQVSettingLetter {
  char letter;  // matched in either case
  uint32_t flag;
};

struct SQVSettingKey;

// A key whose rule no column expresses handles itself: it gets the
// attribute's text (nullopt when the section or the attribute is missing)
// and stores what it makes of it.
using SQVSettingKeyHook = void (*)(SQVSettingsContext& context, const SQVSettingKey& key, void* record,
                                   const std::optional<std::string>& value, bool sectionPresent);

struct SQVSettingKey {
  const char* name = nullptr;
  EQVSettingForm form = EQVSettingForm::kInt;
  SQVSettingField field{};
  EQVSettingMissing missing = EQVSettingMissing::kDefault;
  double defaultNumber = 0.0;
  const char* defaultText = nullptr;

  // The rule, applied to a given number in this order: choices (choice form,
  // or any form with a choice table), scale when scaleFirst, the lower and
  // upper bound, the bit mask, scale otherwise.
  bool hasBelow = false;
  double belowBound = 0.0;  // a value below this ...
  double belowValue = 0.0;  // ... becomes this
  bool hasAbove = false;
  double aboveBound = 0.0;
  double aboveValue = 0.0;
  uint32_t mask = 0;  // integer forms: only these bits are kept; 0 keeps all
  double scale = 1.0;
  double offset = 0.0;
  bool scaleFirst = false;
  std::span<const SQVSettingChoice> choices;
  bool hasOtherChoice = false;
  int32_t otherChoice = 0;
  std::span<const SQVSettingLetter> letters;
  bool refuseLongText = false;  // text forms: a text too long for the field is not given (else cut)
  SQVSettingKeyHook hook = nullptr;

  // value < lo becomes lo, value > hi becomes hi.
  constexpr SQVSettingKey Clamp(double lo, double hi) const { return Below(lo, lo).Above(hi, hi); }
  constexpr SQVSettingKey AtLeast(double lo) const { return Below(lo, lo); }
  constexpr SQVSettingKey AtMost(double hi) const { return Above(hi, hi); }
  constexpr SQVSettingKey Below(double bound, double value) const {
    SQVSettingKey key = *this;
    key.hasBelow = true;
    key.belowBound = bound;
    key.belowValue = value;
    return key;
  }
  constexpr SQVSettingKey Above(double bound, double value) const {
    SQVSettingKey key = *this;
    key.hasAbove = true;
    key.aboveBound = bound;
    key.aboveValue = value;
    return key;
  }
  constexpr SQVSettingKey Mask(uint32_t bits) const {
    SQVSettingKey key = *this;
    key.mask = bits;
    return key;
  }
  // Held value = value * factor + add; first: before the bounds.
  constexpr SQVSettingKey Scale(double factor, double add = 0.0, bool first = false) const {
    SQVSettingKey key = *this;
    key.scale = factor;
    key.offset = add;
    key.scaleFirst = first;
    return key;
  }
  constexpr SQVSettingKey Choices(std::span<const SQVSettingChoice> table) const {
    SQVSettingKey key = *this;
    key.choices = table;
    return key;
  }
  // Numbers the choice table does not list become code.
  constexpr SQVSettingKey OtherChoice(int32_t code) const {
    SQVSettingKey key = *this;
    key.hasOtherChoice = true;
    key.otherChoice = code;
    return key;
  }
  constexpr SQVSettingKey Letters(std::span<const SQVSettingLetter> table) const {
    SQVSettingKey key = *this;
    key.letters = table;
    return key;
  }
  constexpr SQVSettingKey DefaultText(const char* text) const {
    SQVSettingKey key = *this;
    key.defaultText = text;
    return key;
  }
  constexpr SQVSettingKey RefuseLongText() const {
    SQVSettingKey key = *this;
    key.refuseLongText = true;
    return key;
  }
  constexpr SQVSettingKey KeepWithoutSection() const {
    SQVSettingKey key = *this;
    key.missing = EQVSettingMissing::kKeepWithoutSection;
    return key;
  }
  constexpr SQVSettingKey Keep() const {
    SQVSettingKey key = *this;
    key.missing = EQVSettingMissing::kKeep;
    return key;
  }
  constexpr SQVSettingKey Hook(SQVSettingKeyHook handler) const {
    SQVSettingKey key = *this;
    key.hook = handler;
    return key;
  }
};

constexpr SQVSettingKey QVSettingKey(const char* name, EQVSettingForm form, SQVSettingField field,
                                     double defaultNumber = 0.0) {
  SQVSettingKey key;
  key.name = name;
  key.form = form;
  key.field = field;
  key.defaultNumber = defaultNumber;
  return key;
}

struct SQVSettingsSection {
  const char* path;  // below Qelvar/Nuvexa, e.g. "DebugOptions/ErrorHandling"
  // The record the key fields are offsets into.
  void* (*record)(SQVSettingsContext& context);
  std::span<const SQVSettingKey> keys;
  // Before the keys (resets beyond the keys' own defaults); may be null.
  void (*before)(SQVSettingsContext& context);
  // After the keys, whether or not the section was there (hands a collected
  // block to its environment setter, checks across keys); may be null.
  void (*after)(SQVSettingsContext& context, bool sectionPresent);
};

// A converted value: numbers (letters as their flag word) in number, text in
// text.
struct SQVSettingValue {
  double number = 0.0;
  std::string text;
};

// Converts a non-empty attribute text by the key's form and applies its rule.
// False when the key does not count as given (letters, empty text, out of
// range for the form, a text too long for a key that refuses it).
bool QVConvertSettingValue(const SQVSettingKey& key, std::string_view text, SQVSettingValue* value);
// Stores a value (or the key's default) into the key's field of record.
void QVStoreSettingValue(const SQVSettingKey& key, void* record, const SQVSettingValue& value);
void QVStoreSettingDefault(const SQVSettingKey& key, void* record);
// One key of a section: section is the section's element, null when the
// section is missing.
void QVReadSettingKey(SQVSettingsContext& context, const SQVSettingKey& key, void* record,
                      platform::xml::Node section);
