#pragma once
// The environment's part that keeps the custom content spaces and the file
// QVContentSpaces.ini they are kept in.
//
// Names are compared exactly. Results: 1 done; -2 with error 12 (not set
// up), 13 (a missing name or an invalid argument), 21 (not found) or the
// error given below; the lock's own result with error 17 when the lock is
// not obtained (shared for reading and saving, exclusive for changes and
// loading). An error out-parameter may be null.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/environment/QVEnvironmentFrame.h"

class CQVEnvironmentFolders;
struct SQVCustomContentSpace;
struct SQVContentSpaceFile;
struct SQVCntSpaceInfoList;
struct SQVVCRElement;
struct SQVUMA_PerspViewProjectPoseParam;

// The description QVSetCustomContentSpace builds a content space from. Its
// layout is that of the 372-byte summary entry (SQVUMA_CustomCntSpaceInfo),
// so the front ends use one record for both; the three flags are not read.
struct SQVUMA_CustomContentSpaceCont {
  int32_t width;
  int32_t height;
  int32_t typ;  // 1 3D model texture space, 2 perspective view pose, 3 display content rectangles
  char Name[72];
  int32_t bModel;
  int32_t bPose;
  int32_t bVCR;
  // The model file of a type-1 space; empty: a flat plane over DefaultModel.
  char modelFile[260];
  // Default model rectangle.
  float left;
  float top;
  float right;
  float bottom;
};
static_assert(sizeof(SQVUMA_CustomContentSpaceCont) == 372);
static_assert(offsetof(SQVUMA_CustomContentSpaceCont, typ) == 8);
static_assert(offsetof(SQVUMA_CustomContentSpaceCont, Name) == 12);
static_assert(offsetof(SQVUMA_CustomContentSpaceCont, bModel) == 84);
static_assert(offsetof(SQVUMA_CustomContentSpaceCont, modelFile) == 96);
static_assert(offsetof(SQVUMA_CustomContentSpaceCont, left) == 356);
static_assert(offsetof(SQVUMA_CustomContentSpaceCont, bottom) == 368);

// Where a display or group entry of a type-3 content space lies: its
// rectangle in root-group coordinates and the size of its outermost group.
struct SQVContentSpaceElementRect {
  int32_t left;
  int32_t top;
  int32_t width;
  int32_t height;
  int32_t outerWidth;
  int32_t outerHeight;
};

class CQVEnvironmentContentSpaces {
 public:
  // An empty list.
  CQVEnvironmentContentSpaces(SQVEnvironmentFrame& frame, const CQVEnvironmentFolders& folders);
  ~CQVEnvironmentContentSpaces();
  CQVEnvironmentContentSpaces(const CQVEnvironmentContentSpaces&) = delete;
  CQVEnvironmentContentSpaces& operator=(const CQVEnvironmentContentSpaces&) = delete;

  // Copies the space of that type (0..3) and name, with its model data,
  // poses and display content rectangles, into out. 75 when copying failed.
  int GetCustomContentSpace(SQVCustomContentSpace* out, uint32_t typ, const char* name, int32_t* error,
                            uint32_t timeoutMs);
  // Stores a copy, replacing the space of equal type and name, else
  // appending. 13 for a space that is not valid, 74 when storing failed.
  int AddCustomContentSpace(const SQVCustomContentSpace& space, int32_t* error, uint32_t timeoutMs);
  // AddCustomContentSpace of a space built from the description: a type-2
  // space gets one perspective pose looking from (0, 0, 500) at the origin;
  // a type-1 space without model file keeps an empty model file name (a
  // flat plane over the default model rectangle). 37 when memory runs out.
  int SetCustomContentSpace(const SQVUMA_CustomContentSpaceCont* description, int32_t* error,
                            uint32_t timeoutMs);
  // Removes every space of the type (21 when there is none); with bSave the
  // file is then written as SaveContentSpacesIni(null) does (17 when that
  // fails; the spaces are gone either way).
  int DeleteCustomContentSpaces(uint32_t typ, int32_t bSave, int32_t* error, uint32_t timeoutMs);
  // Removes the first space of that name, whatever its type.
  int DeleteCustomContentSpace(const char* name, int32_t* error, uint32_t timeoutMs);
  // One summary entry per space, in list order (the list is emptied first).
  // 81 for an empty list, 43 when memory runs out.
  int GetCustomContentSpaceListInfo(SQVCntSpaceInfoList* out, int32_t* error, uint32_t timeoutMs);
  // The first pose of the type-2 space of that name, converted into the
  // exported record (zeroed first). 21 when there is no such space or its
  // first pose is not valid.
  int GetContentSpacePerspViewPose(SQVUMA_PerspViewProjectPoseParam* out, const char* name, int32_t* error,
                                   uint32_t timeoutMs);
  // The display entry, else the group entry, with that hardware id in the
  // display content rectangles of the type-3 space named modelFileName:
  // its rectangle and a copy of the entry. 1 found; -2 otherwise (outs
  // zeroed), also for null or empty arguments or when the environment or
  // its lock is not available.
  int FindContentSpaceElement(SQVContentSpaceElementRect* rect, SQVVCRElement* element,
                              const char16_t* modelFileName, const char16_t* hwID, uint32_t timeoutMs);
  // Replaces the list with the spaces of the content-space file: an
  // absolute name as it is (16 when it cannot be read), a null, empty or
  // relative one looked up with FindFileW (the default name
  // "QVContentSpaces.ini" for null or empty; not found: 21). 75 when the
  // text is not XML or has no root Qelvar (the list is then left as it
  // was), 37 when memory runs out. Entries that are rejected are dropped:
  // -2 with 17, the loaded flag 0; the others stay loaded. A model file
  // that is not found is looked up by its last name component; when that
  // fails too, a type-1 space is dropped and the others keep an empty model
  // file name.
  int LoadContentSpacesIni(const char16_t* fileName, int32_t* error, uint32_t timeoutMs);
  // Writes the list to the file ResolveWriteFileName gives for the name
  // (default "QVContentSpaces.ini"), through the atomic writer with CR LF
  // line ends: a failed save leaves the previous file as it was. 17 when
  // the name, the text or the file cannot be made.
  int SaveContentSpacesIni(const char16_t* fileName, int32_t* error, uint32_t timeoutMs);
  // The loaded flag of the list: 1 when the last load read every entry.
  int32_t ContentSpacesLoaded();
  int32_t ContentSpaceCount();

  // Exchanges the content spaces with other's (a data-path switch puts the
  // ones it loaded in place at once); the caller holds the lock exclusively.
  void SwapContent(CQVEnvironmentContentSpaces& other) noexcept { contentSpaces_.swap(other.contentSpaces_); }

 private:
  // SaveContentSpacesIni's work; the caller holds the lock.
  int SaveContentSpacesLocked(const char16_t* fileName, int32_t* error);

  SQVEnvironmentFrame& frame_;
  const CQVEnvironmentFolders& folders_;
  // The spaces and the name of the file they came from; guarded by the
  // lock.
  std::unique_ptr<SQVContentSpaceFile> contentSpaces_;
};
