#pragma once
// The library's one core state, built on first use (the first QVInit) and
// kept for the life of the process: a thread of the core that had to be
// abandoned may still reach it while the process ends.

#include "core/environment/QVCoreState.h"

SQVCoreState& QVGetCoreState();
// Whether the core state has been built.
bool QVHasCoreState();
