#pragma once
// The classes of the process agents that scheduler agents create as the
// steps of their behaviours (the creation operations themselves are members
// of CQVSchedulerAgent). Each step's subsystem registers the constructor of
// its class under the class's type code at start-up; a creation constructs
// through it.

#include <cstdint>
#include <functional>

#include "core/runtime/entities/QVEntity.h"
#include "core/runtime/agents/QVProcessAgent.h"

// Returns a new agent (the creator's reference), constructed with kind 2 and
// its type code.
using QVProcessAgentConstructor = std::function<CQVEntityRef<CQVProcessAgent>()>;

// Registers the class of a type code, replacing an earlier one; an empty
// function removes it.
void QVSetProcessAgentClass(int32_t typeCode, QVProcessAgentConstructor constructor);

// A new agent of the type code's class; null when no class is registered or
// its constructor failed.
CQVEntityRef<CQVProcessAgent> QVNewProcessAgent(int32_t typeCode);
