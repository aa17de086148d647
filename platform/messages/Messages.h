#pragma once
// The whole messages layer: window ids and messages, per-thread queues,
// sending, message windows, timers, registered messages and external sinks.

#include "platform/messages/MessageQueue.h"
#include "platform/messages/MessageSink.h"
#include "platform/messages/MessageWindow.h"
#include "platform/messages/Msg.h"
#include "platform/messages/RecordingSink.h"
#include "platform/messages/RegisteredMessage.h"
#include "platform/messages/SendMessage.h"
#include "platform/messages/Timer.h"
