#pragma once
// The environment's part on the front end's side of the windows: the GUI
// channel list (the list and its channels are the runtime's,
// core/runtime/ctrldata/QVGUICtrlData.h) and the window-class table the
// message-window threads register their classes in.
//
// A scheduler agent's channel is added when it registers its GUI controls
// and removed when it ends; control data stored through the list tell the
// front end of real changes only.

#include <cstdint>
#include <vector>

#include "core/environment/QVEnvironmentFrame.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "platform/messages/Msg.h"

class CQVEnvironmentIdentity;

// One registered window class.
struct SQVWindowClassEntry {
  int32_t classIndex;  // 0..9; 10 none
  uint16_t atom;
  char16_t wideName[kQVEnvNameChars];
  int32_t useCount;
  char name[kQVEnvNameChars];
};

inline constexpr int32_t kQVWindowClassCount = 10;
// "QVIMGDISP" ... "QVRENDERDUMMY"; null outside 0..9.
const char* QVWindowClassName(int32_t index);

class CQVEnvironmentGUI {
 public:
  CQVEnvironmentGUI(SQVEnvironmentFrame& frame, const CQVEnvironmentIdentity& identity);
  CQVEnvironmentGUI(const CQVEnvironmentGUI&) = delete;
  CQVEnvironmentGUI& operator=(const CQVEnvironmentGUI&) = delete;

  // ---- GUI channels ----

  // Adds a channel (replacing every one with the same id; data stored for
  // the id stay) when a scheduler agent registers its GUI controls. The
  // window is kept only when it is a valid window. -2 for a negative id or
  // without memory.
  int AddGUIChannel(int32_t setId, int32_t notify, int32_t notifyKind, platform::messages::WindowId window,
                    uint32_t timeoutMs);
  // 1 when removed, -2 otherwise; the data stored for the id go in either
  // case.
  int RemoveGUIChannel(int32_t setId, uint32_t timeoutMs);
  // Replaces the item list by (value, 0) pairs. -2 for a negative id, an
  // empty array, no such channel, or no memory.
  int SetGUIChannelItems(int32_t setId, const int32_t* values, int32_t count, uint32_t timeoutMs);
  // Stores control data for (set id, control index); when it changed and
  // the channel asks for notices of kind 1, posts window message 1068 (wParam
  // set id x 65536 + 6) to its window or the front-end window after the
  // lock is released. A negative id or index: 1 with error 13, nothing
  // stored. 1 stored, -2 failed.
  int SetGUIChannelData(int32_t setId, int32_t controlIndex, const SQVUMA_GUICtrlData* data, int32_t extra,
                        int32_t* error, uint32_t timeoutMs);
  // Copies stored control data out. 1, or -2 with error 21 when none.
  int GetGUIChannelData(int32_t setId, int32_t controlIndex, SQVUMA_GUICtrlData* data, int32_t* extra,
                        int32_t* error, uint32_t timeoutMs);
  int32_t GUIChannelItemCount(int32_t setId);
  // The agent side of a multi-part channel: the channel of that id expects
  // the part (added when it did not) and receives its bytes (none for an
  // empty part); when every expected part is in, its completion event is set
  // and a channel that asks for notices of kind 1 gets message 1068 as
  // above. 1 delivered; 0 no such channel (or the part came before);
  // -2 not set up, lock or memory.
  int DeliverGUIChannelPart(int32_t setId, int32_t partId, const void* bytes, uint32_t length,
                            uint32_t timeoutMs);
  // 1 when the channel expects parts and has them all, 0 when one is
  // missing, -1 for no such channel.
  int GUIChannelComplete(int32_t setId);

  // ---- Window classes ----

  // One more use of a class (the message-window thread registers its
  // classes through this): a new entry with use count 1, or the count of
  // the existing one raised. 1, or -2 for an index outside 0..9, not set up
  // or no module handle.
  int AddWindowClassUse(int32_t classIndex, uint32_t timeoutMs);
  // Drops one use; the class is released (its entry removed) when no use is
  // left. 1, -2 for an unknown class, an index outside 0..9, not set up or
  // no module handle.
  int ReleaseWindowClass(int32_t classIndex, int32_t ignored, uint32_t timeoutMs);
  // -1 when the class has no entry.
  int32_t WindowClassUseCount(int32_t classIndex);

 private:
  SQVEnvironmentFrame& frame_;
  const CQVEnvironmentIdentity& identity_;
  SQVGUIChannelList guiChannels_;
  std::vector<SQVWindowClassEntry> windowClasses_;
};
