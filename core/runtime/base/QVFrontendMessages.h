#pragma once
// The window messages between the core and its front ends, one row each:
// the number (WM_USER-based, as the front ends have always received it) and
// its name, with who posts it and what wParam and lParam carry. The values
// that travel in wParam have their own lists below. Most messages are posted
// to the front-end window the core keeps; the output-window menu messages
// travel between an output window and the front-end window.

#include <cstdint>

// X(code, name)
// clang-format off
#define QV_FRONTEND_MESSAGE_LIST(X) \
  /* Development front end only: a console entry was queued (wParam its     */ \
  /* slot).                                                                 */ \
  X(1029, kQVMsgConsoleEntry) \
  /* A device data set was refreshed (wParam EQVDeviceChange, lParam the    */ \
  /* data set's id).                                                        */ \
  X(1030, kQVMsgDeviceDataSetChanged) \
  /* An agent's GUI interaction is ready, changed an entry, ended (wParam   */ \
  /* the interaction kind; lParam the GUI data set).                        */ \
  X(1031, kQVMsgInteractStart) \
  X(1032, kQVMsgInteractDataChanged) \
  X(1033, kQVMsgInteractEnd) \
  /* The network controller forwarded a changed entry to the remote cores.  */ \
  X(1034, kQVMsgInteractForwarded) \
  /* A behaviour agent was created, or ended (wParam its behaviour type,    */ \
  /* plus kQVBehaviourSucceeded; lParam its id or -1).                      */ \
  X(1035, kQVMsgBehaviourStarted) \
  X(1036, kQVMsgBehaviourEnded) \
  /* A scheduler agent's children were stopped, suspended, started (wParam  */ \
  /* 1 success, 0 failure; lParam the owner's id).                          */ \
  X(1037, kQVMsgChildrenStopped) \
  X(1038, kQVMsgChildrenSuspended) \
  X(1039, kQVMsgChildrenStarted) \
  /* The list of calibrations changed; with 1041, the answer to a file      */ \
  /* request on the control interface's window.                             */ \
  X(1040, kQVMsgCalibrationListChanged) \
  X(1041, kQVMsgFileAnswer) \
  /* An output window asks for its context menu (wParam the window, lParam  */ \
  /* its agent); the front end hands the menu over; the chosen command.     */ \
  X(1043, kQVMsgOutputContextMenu) \
  X(1044, kQVMsgOutputMenuHandOver) \
  X(1045, kQVMsgOutputMenuCommand) \
  /* The front end posts this to itself once its window shows; its handler  */ \
  /* starts the core with QVInit.                                           */ \
  X(1046, kQVMsgStartCore) \
  /* The HTTP control pages loaded a setup file or settings.                */ \
  X(1049, kQVMsgSetupFileNameChanged) \
  /* To an output window: start move notifications (1051 stops them). From */ \
  /* an output window: it was destroyed, moved (lParam 1) or sized (0). To  */ \
  /* an output window: answer its display index.                            */ \
  X(1050, kQVMsgOutputMoveNotifyOn) \
  X(1051, kQVMsgOutputWindowGone) \
  X(1052, kQVMsgOutputWindowMoved) \
  X(1053, kQVMsgOutputDisplayIndex) \
  /* The command-link receiver: a transfer a window requested finished.     */ \
  X(1057, kQVMsgTransferDone) \
  /* Close the application (an agent window got the close message, a       */ \
  /* script, a calibration driven by a controlling process, the             */ \
  /* inter-process thread with its exit code, a remote quit request).       */ \
  X(1059, kQVMsgCoreQuit) \
  /* The keyboard hook saw Escape; the HTTP pages toggle the hooking.       */ \
  X(1060, kQVMsgEscapePressed) \
  X(1061, kQVMsgHookTest) \
  /* Show (lParam non-zero) or hide the front end.                          */ \
  X(1062, kQVMsgShowMainWindow) \
  /* Sent by the project manager around the external design program        */ \
  /* (wParam 0 hide, 5 show).                                               */ \
  X(1064, kQVMsgDesignProgram) \
  /* An agent's state event (wParam QVFrontendEventWord).                   */ \
  X(1068, kQVMsgAgentEvent) \
  /* A correction data set belongs to an output agent (wParam the agent,    */ \
  /* lParam the data set or -1).                                            */ \
  X(1069, kQVMsgCorrectionDataSet) \
  /* The agent registry: an agent's state changed (wParam                   */ \
  /* EQVAgentRegistryChange, lParam the agent's id).                        */ \
  X(1070, kQVMsgAgentRegistry) \
  /* The GUI manipulation queue was empty and got a request.                */ \
  X(1079, kQVMsgGUIManipulationRequest) \
  /* The script host reached a conditional task "Confirm".                  */ \
  X(1080, kQVMsgConditionalScriptTask) \
  /* A script-host notification (wParam QVScriptHostWord).                  */ \
  X(1081, kQVMsgScriptHostNotify)
// clang-format on

enum EQVFrontendMessage : uint32_t {
#define QV_FRONTEND_MESSAGE_ENUMERATOR(code, name) name = code,
  QV_FRONTEND_MESSAGE_LIST(QV_FRONTEND_MESSAGE_ENUMERATOR)
#undef QV_FRONTEND_MESSAGE_ENUMERATOR
};

// The messages the control interface's message window takes, first and last.
inline constexpr uint32_t kQVFrontendMessageFirst = kQVMsgConsoleEntry;
inline constexpr uint32_t kQVFrontendMessageLast = 1084;

// The name of a message ("kQVMsgAgentEvent"); null for numbers without a row.
constexpr const char* QVFrontendMessageName(uint32_t message) {
  switch (message) {
#define QV_FRONTEND_MESSAGE_CASE(code, name) \
  case code:                                 \
    return #name;
    QV_FRONTEND_MESSAGE_LIST(QV_FRONTEND_MESSAGE_CASE)
#undef QV_FRONTEND_MESSAGE_CASE
    default:
      return nullptr;
  }
}

// ---------------------------------------------------------------------------
// wParam of kQVMsgDeviceDataSetChanged: which device data set was refreshed.

enum EQVDeviceChange : uint32_t {
  kQVDeviceChangeOutputs = 20,  // "DEVINFO_OUT"
  kQVDeviceChangeInputs = 21,   // "DEVINFO_IN"
};

// ---------------------------------------------------------------------------
// wParam of kQVMsgBehaviourStarted and kQVMsgBehaviourEnded: the behaviour
// type in the low word, this bit when the request succeeded.

inline constexpr uint32_t kQVBehaviourSucceeded = 0x10000;

// ---------------------------------------------------------------------------
// wParam of kQVMsgAgentEvent: the agent's (or channel set's) id in the high
// 16 bits, the event in the low 16 bits.

enum EQVFrontendEvent : uint32_t {
  kQVEventPlaylistFile = 0,         // with kQVEventNoAgent; lParam the error code
  kQVEventMediaInfoProgress = 1,    // with kQVEventNoAgent; lParam 0 to 100
  kQVEventPresentationStarted = 2,  // lParam a status word
  kQVEventPresenterReady = 3,
  kQVEventCalibrationRunning = 4,
  kQVEventCalibrationEnded = 5,     // lParam a 16-bit value of the calibration
  kQVEventGUIChannelData = 6,       // the id is the channel set's
  kQVEventCalibrationFinished = 7,  // lParam 1: save the last calibration
  kQVEventProcessTask = 8,          // with kQVEventNoAgent: a controlling process asked
};

// The id word of events that concern no agent.
inline constexpr uint32_t kQVEventNoAgent = 0xFFFF;

constexpr uint64_t QVFrontendEventWord(uint32_t id, EQVFrontendEvent event) {
  return (static_cast<uint64_t>(id & 0xFFFFu) << 16) + event;
}

// ---------------------------------------------------------------------------
// wParam of kQVMsgAgentRegistry: what happened to the agent.

enum EQVAgentRegistryChange : int32_t {
  kQVAgentChanged = 102,            // step reported, or activation changed
  kQVAgentUnregistered = 103,       // the agent ended
  kQVAgentUnregisteredEnded = 104,  // the agent ended abnormally
  kQVAgentEventAdded = 105,         // an event entry was added
};

// ---------------------------------------------------------------------------
// wParam of kQVMsgScriptHostNotify: the notification in the low word, a
// result or error code in the high word.

enum EQVScriptHostNotify : uint32_t {
  kQVScriptHostTerminated = 1,
  kQVScriptHostWindowRegistered = 2,    // high word 0 registered, 1 already, 49 no memory
  kQVScriptHostWindowUnregistered = 3,  // high word 0 done, 1 not registered
  kQVScriptHostReady = 4,
  kQVScriptHostInUse = 5,
  kQVScriptHostExecutionEnded = 6,  // high word kQVErrScriptFinished, kQVErrScriptAborted, ...
  kQVScriptHostContinued = 7,       // after a conditional task
  kQVScriptHostAborted = 8,         // after a conditional task
};

constexpr uint64_t QVScriptHostWord(EQVScriptHostNotify kind, uint32_t code) {
  return (static_cast<uint64_t>(code & 0xFFFFu) << 16) + kind;
}

// ---------------------------------------------------------------------------
// Names of the values that travel in wParam, for logs and tools.

constexpr const char* QVAgentRegistryChangeName(int64_t change) {
  switch (change) {
    case kQVAgentChanged:
      return "kQVAgentChanged";
    case kQVAgentUnregistered:
      return "kQVAgentUnregistered";
    case kQVAgentUnregisteredEnded:
      return "kQVAgentUnregisteredEnded";
    case kQVAgentEventAdded:
      return "kQVAgentEventAdded";
    default:
      return nullptr;
  }
}

constexpr const char* QVDeviceChangeName(uint64_t change) {
  switch (change) {
    case kQVDeviceChangeOutputs:
      return "kQVDeviceChangeOutputs";
    case kQVDeviceChangeInputs:
      return "kQVDeviceChangeInputs";
    default:
      return nullptr;
  }
}

constexpr const char* QVFrontendEventName(uint64_t event) {
  switch (event) {
    case kQVEventPlaylistFile:
      return "kQVEventPlaylistFile";
    case kQVEventMediaInfoProgress:
      return "kQVEventMediaInfoProgress";
    case kQVEventPresentationStarted:
      return "kQVEventPresentationStarted";
    case kQVEventPresenterReady:
      return "kQVEventPresenterReady";
    case kQVEventCalibrationRunning:
      return "kQVEventCalibrationRunning";
    case kQVEventCalibrationEnded:
      return "kQVEventCalibrationEnded";
    case kQVEventGUIChannelData:
      return "kQVEventGUIChannelData";
    case kQVEventCalibrationFinished:
      return "kQVEventCalibrationFinished";
    case kQVEventProcessTask:
      return "kQVEventProcessTask";
    default:
      return nullptr;
  }
}

constexpr const char* QVScriptHostNotifyName(uint64_t kind) {
  switch (kind) {
    case kQVScriptHostTerminated:
      return "kQVScriptHostTerminated";
    case kQVScriptHostWindowRegistered:
      return "kQVScriptHostWindowRegistered";
    case kQVScriptHostWindowUnregistered:
      return "kQVScriptHostWindowUnregistered";
    case kQVScriptHostReady:
      return "kQVScriptHostReady";
    case kQVScriptHostInUse:
      return "kQVScriptHostInUse";
    case kQVScriptHostExecutionEnded:
      return "kQVScriptHostExecutionEnded";
    case kQVScriptHostContinued:
      return "kQVScriptHostContinued";
    case kQVScriptHostAborted:
      return "kQVScriptHostAborted";
    default:
      return nullptr;
  }
}

// The name of a message's wParam where it carries a value of one of the
// lists above: the whole word for kQVMsgAgentRegistry and
// kQVMsgDeviceDataSetChanged, its low 16 bits for kQVMsgAgentEvent and
// kQVMsgScriptHostNotify. Null for other messages and unknown values.
constexpr const char* QVFrontendWParamName(uint32_t message, uint64_t wParam) {
  switch (message) {
    case kQVMsgAgentRegistry:
      return QVAgentRegistryChangeName(static_cast<int64_t>(wParam));
    case kQVMsgDeviceDataSetChanged:
      return QVDeviceChangeName(wParam);
    case kQVMsgAgentEvent:
      return QVFrontendEventName(wParam & 0xFFFFu);
    case kQVMsgScriptHostNotify:
      return QVScriptHostNotifyName(wParam & 0xFFFFu);
    default:
      return nullptr;
  }
}
