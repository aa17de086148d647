#pragma once
// The render parameters of a model rendering definition: the 604-byte block
// that follows the render view's camera name in SQVMRDParam and in the
// exported adjustment record (how the interactive model viewer presents the
// definition: grid, added views, background image, model texture, world
// camera and its steps).
//
// Its fields and defaults come with the model-rendering-definition parser.
// Until that is built the block is opaque and InitMRDRenderParam leaves it
// zero; every record that embeds the block initialises it only through that
// function, so the defaults arrive everywhere at once.

#include <cstdint>
#include <type_traits>

struct SQVMRDRenderParam {
  uint8_t bytes[604] = {};
};

static_assert(std::is_trivially_copyable_v<SQVMRDRenderParam>);
static_assert(sizeof(SQVMRDRenderParam) == 604);

// Sets the block to its defaults (today: all zero). Nothing for null.
void InitMRDRenderParam(SQVMRDRenderParam* block) noexcept;
