#pragma once
// The project-manager area of the core state. Projects, their templates and
// the generation of their scripts come with the project manager; until then
// the area holds its state word and is reset by every shut-down of the core's
// services.

#include <cstdint>

struct SQVCoreState;

struct SQVProjectManagerArea {
  SQVCoreState* core = nullptr;
  // 0 no project; 3 a project is open (the state the project commands need).
  int32_t state = 0;
  int32_t resetCount = 0;

  explicit SQVProjectManagerArea(SQVCoreState* coreState) : core(coreState) {}
  SQVProjectManagerArea(const SQVProjectManagerArea&) = delete;
  SQVProjectManagerArea& operator=(const SQVProjectManagerArea&) = delete;

  // Back to no project; the core pointer stays.
  void Reset();

  // Starts the separate design program Floorwright for the current project.
  // 1 started; 0 with error 9 (no usable project) or 13 (a project of
  // another kind); -1 with error 37 or 74 when the program could not be
  // prepared or started. STAND-IN until projects exist: no project is ever
  // current, so it always returns 0 with error 9.
  int StartFloorwrightForCurrentProject(int32_t* error);
};
