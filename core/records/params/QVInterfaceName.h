#pragma once
// The interface path of a device, kept parsed into its parts. A display's
// interface path is a prefix, the hardware id, the instance and the interface
// class, separated by '#':
//   \\?\DISPLAY#ABC1234#5&1a2b3c&0&UID4352#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}
// Device descriptions and the display adapter entries of setup files carry
// one; both are filled by the one parser below.
//
// Also known as: SQVDeviceInterfaceName = SQVInterfaceName,
//                QVParseDeviceInterfaceName = SQVInterfaceName::Parse.
// Field names: the "second part" is the hardware id, the "third part" the
// instance, the "rest after the third '#'" the interface class.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

struct SQVInterfaceName {
  // 1 only when the text holds at least three '#'.
  int32_t bValid = 0;
  // UTF-16, at most 127 units and a terminating zero.
  char16_t name[128] = {};
  // Units of name; 0 when there is none.
  int32_t nameLen = 0;
  // Start (one past its '#') and length of each part, in units of name.
  int32_t hardwareIdPos = 0;
  int32_t hardwareIdLen = 0;
  int32_t instancePos = 0;
  int32_t instanceLen = 0;
  int32_t classPos = 0;
  int32_t classLen = 0;

  void Clear() noexcept { *this = SQVInterfaceName{}; }

  // Clears the record, then: a null or empty text, or one longer than 127
  // units, leaves it cleared and returns 0. Otherwise the text and its length
  // are kept; when the first three '#' are found the three parts are recorded,
  // bValid becomes 1 and 1 is returned; with fewer, 0 (text and length kept).
  int Parse(std::u16string_view text) noexcept;
  int Parse(const char16_t* text) noexcept;

  // The text as stored (never past the buffer).
  std::u16string_view Text() const noexcept;
  // The three parts; empty unless bValid.
  std::u16string_view HardwareId() const noexcept;
  std::u16string_view Instance() const noexcept;
  std::u16string_view InterfaceClass() const noexcept;

  // True when length, positions and lengths all lie within the stored text
  // (a record that came from a file or another core may not): what Parse
  // leaves always is.
  bool IsConsistent() const noexcept;
};

static_assert(std::is_standard_layout_v<SQVInterfaceName>);
static_assert(std::is_trivially_copyable_v<SQVInterfaceName>);
static_assert(sizeof(SQVInterfaceName) == 288);
static_assert(offsetof(SQVInterfaceName, name) == 4);
static_assert(offsetof(SQVInterfaceName, nameLen) == 260);
static_assert(offsetof(SQVInterfaceName, hardwareIdPos) == 264);
static_assert(offsetof(SQVInterfaceName, hardwareIdLen) == 268);
static_assert(offsetof(SQVInterfaceName, instancePos) == 272);
static_assert(offsetof(SQVInterfaceName, instanceLen) == 276);
static_assert(offsetof(SQVInterfaceName, classPos) == 280);
static_assert(offsetof(SQVInterfaceName, classLen) == 284);

using SQVDeviceInterfaceName = SQVInterfaceName;

// The display adapter records' name for SQVInterfaceName::Parse; 0 for a
// null record.
inline int QVParseDeviceInterfaceName(SQVDeviceInterfaceName* out, const char16_t* text) noexcept {
  return out != nullptr ? out->Parse(text) : 0;
}
