#include "core/environment/QVSettingsTable.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/text/FixedText.h"
#include "platform/text/VariantConvert.h"

namespace {

namespace ptext = platform::text;

bool IsIntegerForm(EQVSettingForm form) {
  return form == EQVSettingForm::kBool || form == EQVSettingForm::kInt || form == EQVSettingForm::kUInt ||
         form == EQVSettingForm::kPort || form == EQVSettingForm::kChoice || form == EQVSettingForm::kLetters;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Saturating conversion of a held value to an integer field type.
template <typename T>
T ToInteger(double value) {
  if (std::isnan(value)) return T{0};
  if (value <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (value >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(value);
}

void StoreNumber(const SQVSettingField& field, void* record, double value) {
  uint8_t* base = static_cast<uint8_t*>(record) + field.offset;
  const uint32_t copies = field.copies == 0 ? 1 : field.copies;
  for (uint32_t i = 0; i < copies; ++i) {
    switch (field.type) {
      case EQVSettingFieldType::kInt32: {
        const int32_t v = ToInteger<int32_t>(value);
        std::memcpy(base + i * sizeof(v), &v, sizeof(v));
        break;
      }
      case EQVSettingFieldType::kUInt32: {
        // A negative integer goes in as its 32-bit pattern, as a signed
        // value stored into an unsigned field does.
        const uint32_t v =
            value < 0 ? static_cast<uint32_t>(ToInteger<int32_t>(value)) : ToInteger<uint32_t>(value);
        std::memcpy(base + i * sizeof(v), &v, sizeof(v));
        break;
      }
      case EQVSettingFieldType::kInt64: {
        const int64_t v = ToInteger<int64_t>(value);
        std::memcpy(base + i * sizeof(v), &v, sizeof(v));
        break;
      }
      case EQVSettingFieldType::kUInt16: {
        const uint16_t v = ToInteger<uint16_t>(value);
        std::memcpy(base + i * sizeof(v), &v, sizeof(v));
        break;
      }
      case EQVSettingFieldType::kUInt8: {
        const uint8_t v = ToInteger<uint8_t>(value);
        std::memcpy(base + i * sizeof(v), &v, sizeof(v));
        break;
      }
      case EQVSettingFieldType::kFloat: {
        const float v = static_cast<float>(value);
        std::memcpy(base + i * sizeof(v), &v, sizeof(v));
        break;
      }
      case EQVSettingFieldType::kDouble:
        std::memcpy(base + i * sizeof(value), &value, sizeof(value));
        break;
      case EQVSettingFieldType::kNarrowText:
      case EQVSettingFieldType::kWideText:
        break;
    }
  }
}

void StoreText(const SQVSettingField& field, void* record, std::string_view text) {
  uint8_t* base = static_cast<uint8_t*>(record) + field.offset;
  if (field.capacity == 0) return;
  if (field.type == EQVSettingFieldType::kNarrowText) {
    ptext::CopyText(reinterpret_cast<char*>(base), field.capacity, text);
  } else if (field.type == EQVSettingFieldType::kWideText) {
    ptext::CopyText(reinterpret_cast<char16_t*>(base), field.capacity, text);
  }
}

bool IsTextField(const SQVSettingField& field) {
  return field.type == EQVSettingFieldType::kNarrowText || field.type == EQVSettingFieldType::kWideText;
}

}  // namespace

bool QVConvertSettingValue(const SQVSettingKey& key, std::string_view text, SQVSettingValue* value) {
  if (value == nullptr || text.empty()) return false;
  double number = 0.0;
  switch (key.form) {
    case EQVSettingForm::kBool: {
      const auto v = ptext::VariantToInt32(text);
      if (!v) return false;
      number = *v != 0 ? 1.0 : 0.0;
      break;
    }
    case EQVSettingForm::kInt:
    case EQVSettingForm::kChoice: {
      const auto v = ptext::VariantToInt32(text);
      if (!v) return false;
      number = *v;
      break;
    }
    case EQVSettingForm::kUInt: {
      const auto v = ptext::VariantToUInt32(text);
      if (!v) return false;
      number = *v;
      break;
    }
    case EQVSettingForm::kPort: {
      const auto v = ptext::VariantToUInt16(text);
      if (!v) return false;
      number = *v;
      break;
    }
    case EQVSettingForm::kReal: {
      const auto v = ptext::VariantToFloat(text);
      if (!v) return false;
      number = *v;
      break;
    }
    case EQVSettingForm::kDouble: {
      const auto v = ptext::VariantToDouble(text);
      if (!v) return false;
      number = *v;
      break;
    }
    case EQVSettingForm::kLetters: {
      uint32_t flags = 0;
      for (char c : text) {
        for (const SQVSettingLetter& letter : key.letters) {
          if (LowerAscii(c) == LowerAscii(letter.letter)) flags |= letter.flag;
        }
      }
      value->number = flags;
      value->text.clear();
      return true;
    }
    case EQVSettingForm::kText:
      if (key.refuseLongText && key.field.capacity != 0 && text.size() >= key.field.capacity) return false;
      value->number = 0.0;
      value->text.assign(text);
      return true;
  }

  if (!key.choices.empty() || key.form == EQVSettingForm::kChoice) {
    bool listed = false;
    for (const SQVSettingChoice& choice : key.choices) {
      if (static_cast<double>(choice.given) == number) {
        number = choice.code;
        listed = true;
        break;
      }
    }
    if (!listed && key.hasOtherChoice) number = key.otherChoice;
  }
  if (key.scaleFirst) number = number * key.scale + key.offset;
  if (key.hasBelow && number < key.belowBound) number = key.belowValue;
  if (key.hasAbove && number > key.aboveBound) number = key.aboveValue;
  if (key.mask != 0 && IsIntegerForm(key.form)) {
    number = static_cast<double>(
        static_cast<int32_t>(static_cast<uint32_t>(ToInteger<int64_t>(number)) & key.mask));
  }
  if (!key.scaleFirst) number = number * key.scale + key.offset;
  value->number = number;
  value->text.clear();
  return true;
}

void QVStoreSettingValue(const SQVSettingKey& key, void* record, const SQVSettingValue& value) {
  if (record == nullptr) return;
  if (IsTextField(key.field)) {
    StoreText(key.field, record, value.text);
  } else {
    StoreNumber(key.field, record, value.number);
  }
}

void QVStoreSettingDefault(const SQVSettingKey& key, void* record) {
  if (record == nullptr) return;
  if (IsTextField(key.field)) {
    StoreText(key.field, record,
              key.defaultText != nullptr ? std::string_view(key.defaultText) : std::string_view());
  } else {
    StoreNumber(key.field, record, key.defaultNumber);
  }
}

void QVReadSettingKey(SQVSettingsContext& context, const SQVSettingKey& key, void* record,
                      platform::xml::Node section) {
  const bool present = !section.IsNull();
  std::optional<std::string> attribute = present ? section.Attribute(key.name) : std::nullopt;
  if (key.hook != nullptr) {
    key.hook(context, key, record, attribute, present);
    return;
  }
  SQVSettingValue value;
  if (attribute && QVConvertSettingValue(key, *attribute, &value)) {
    QVStoreSettingValue(key, record, value);
    return;
  }
  switch (key.missing) {
    case EQVSettingMissing::kDefault:
      QVStoreSettingDefault(key, record);
      break;
    case EQVSettingMissing::kKeepWithoutSection:
      if (present) QVStoreSettingDefault(key, record);
      break;
    case EQVSettingMissing::kKeep:
      break;
  }
}
