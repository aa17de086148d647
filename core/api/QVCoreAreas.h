#pragma once
// The areas of the core built on the runtime whose set-up belongs to the
// library's initialisation: the warp-device registries with their standard
// creators, then the project designer's validation patterns.

#include "core/runtime/services/QVLibraryInit.h"

SQVLibraryInitOptions QVCoreLibraryInitOptions();
