#pragma once
// The work-item procedure that starts the separate design program Floorwright
// for the current project without blocking a script. The script host submits
// it to its pool without workers; the item's context is the core state, whose
// project manager does the start.
//
// Parameter block: one i32 (0).

#include <cstdint>

struct SQVWorkItem;

// Sets done to 1; a block of fewer than 4 bytes or an item without context
// gives error 5 and result 0. Otherwise asks the project manager to start
// Floorwright (SQVProjectManagerArea::StartFloorwrightForCurrentProject),
// which writes the item's error: result 1 when it started, else -1. Returns
// the item's result.
int32_t FloorwrightLaunchJob(SQVWorkItem* item);
