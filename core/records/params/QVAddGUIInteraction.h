#pragma once
// The record of the add-GUI-interaction data set and its control data of
// type 67 (268-byte init buffer: two int32 and a 260-byte text).

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct SQVUMA_GUICtrlData;

struct SQVAddGUIInteraction {
  int32_t iValueA;
  int32_t iValueB;
  // -1 none.
  int32_t index;
  int32_t reserved0;
  char text[260];
  int32_t reserved1;

  // Zeroes the record; index -1.
  void Clear() noexcept;
  // Fills the init buffer of a type-67 record: the two values and the text
  // (at most 259 characters, zero-terminated). 1; 0 for a missing record or
  // init buffer (or one shorter than 268 bytes); -1 for another type.
  int ToCtrlData(SQVUMA_GUICtrlData* record) const noexcept;
};
static_assert(std::is_trivially_copyable_v<SQVAddGUIInteraction>);
static_assert(offsetof(SQVAddGUIInteraction, text) == 16);
static_assert(sizeof(SQVAddGUIInteraction) == 280);

// The init buffer of control data 67.
struct SQVAddGUIInteractionCtrl {
  int32_t iValueA;
  int32_t iValueB;
  char text[260];
};
static_assert(std::is_trivially_copyable_v<SQVAddGUIInteractionCtrl>);
static_assert(sizeof(SQVAddGUIInteractionCtrl) == 268);
