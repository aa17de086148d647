#pragma once
// Stopping an agent from outside through its own loop.

#include <cstdint>

class CQVAgent;

// As QVStopAgent, but an open agent whose thread runs is always asked to
// quit (request 0), also before its loop has marked itself running: a thread
// just started takes the request as soon as its loop runs and closes the
// agent on its own thread, so no closer races the loop's start. Only when
// the request cannot be posted or the thread does not end within the
// time-out is the agent terminated from here; a thread still running then is
// abandoned (exit code 76), never killed. 0 with error 5 for a null agent;
// otherwise CloseThread's result with the thread's exit code (or 44, the
// agent's Terminate failed) in *error.
int QVQuitAgent(CQVAgent* agent, uint32_t timeoutMs, int32_t* error);
