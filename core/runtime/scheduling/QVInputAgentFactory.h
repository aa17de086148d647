#pragma once
// The classes of the input, output and interface agents that scheduler
// agents create by type (the creation operations themselves are members of
// CQVSchedulerAgent): the image, Direct3D and remote displays (2, 4, 5), the
// DirectShow, Canon and NDI cameras (6, 7, 8), the GUI transceiver (9), the
// desktop grab (10) and the file loader (11). Each device subsystem registers
// the constructor of its class under the class's type code at start-up; a
// creation constructs through it, and fails cleanly while no class is
// registered.

#include <cstdint>
#include <functional>

#include "core/runtime/agents/QVAgent.h"
#include "core/runtime/entities/QVEntity.h"

// Returns a new agent (the creator's reference), constructed with kind 0 and
// its type code.
using QVInputAgentConstructor = std::function<CQVEntityRef<CQVAgent>()>;

// Whether a type code is one of the classes above.
bool QVIsCreatableInputType(int32_t typeCode);

// Registers the class of a type code, replacing an earlier one; an empty
// function removes it. 1, or 0 for a type code that is not one of the
// classes above (nothing registered).
int QVSetInputAgentClass(int32_t typeCode, QVInputAgentConstructor constructor);

// Whether a class is registered for the type code.
bool QVHasInputAgentClass(int32_t typeCode);

// A new agent of the type code's class; null when no class is registered,
// its constructor failed, or it made an agent of another kind or code.
CQVEntityRef<CQVAgent> QVNewInputAgent(int32_t typeCode);
