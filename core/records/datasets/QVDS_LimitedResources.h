#pragma once
// "MANAGE_RESOURCE": the displays and cameras found on the machine, each
// under a permanent number, and which agent has registered (reserved) each.
// The idle scheduler owns it and writes the device lists; display and camera
// agents register their device, and agents about to create a device agent
// ask who holds it (the request record is in core/runtime/scheduling/QVResourceQuery.h).
//
// Requests 18 and 19 are answered alike by reads and by writes, so a shared
// hold suffices for every operation: the data set's request mutex serves one
// request at a time, and two registrations of the same device cannot race
// under shared holds either.

#include <cstdint>

#include "core/records/datasets/QVDataSetItems.h"
#include "core/runtime/base/QVArray.h"
#include "core/runtime/base/QVList.h"
#include "core/records/datasets/QVDisplayResources.h"
#include "core/runtime/scheduling/QVResourceQuery.h"

// A wide name of the number table.
struct SQVResourceName {
  char16_t wszName[kQVResPathChars] = {};
};
static_assert(sizeof(SQVResourceName) == 520);

// A display entry of the data set and of the owner's list write (16).
struct SQVDisplayResource {
  SQVDisplayResource* next = nullptr;
  SQVDisplayResource* previous = nullptr;
  int32_t iResource = -1;
  // The last list write contained it.
  int32_t bPresent = 0;
  SQVOutputDisplayDesc desc;
  SQVDisplayRegParam regParam;
  SQVDisplaySharedRecord shared;
  SQVResourceRegistration reg;
};
using SQVDisplayResourceList = CQVListT<SQVDisplayResource>;

// A camera entry of the data set and of the owner's list write (17).
struct SQVCameraResource {
  SQVCameraResource* next = nullptr;
  SQVCameraResource* previous = nullptr;
  int32_t iResource = -1;
  int32_t bPresent = 0;
  SQVCaptureDeviceDesc desc;
  CQVArrayT<SQVCameraModeRecord> modes;
  SQVCameraModeRecord modeRecord;
  SQVResourceRegistration reg;
};
using SQVCameraResourceList = CQVListT<SQVCameraResource>;

class CQVDS_LimitedResources final : public CQVItemDataSet {
 public:
  // A resource's number is the position of its name here, for the life of
  // the data set (also while the resource is gone).
  CQVArrayT<SQVResourceName> names;
  // Written by the owner, read by anyone (request 5).
  int32_t iPolicy = 4;
  SQVDisplayResourceList displays;
  SQVCameraResourceList cameras;

  CQVDS_LimitedResources();
  ~CQVDS_LimitedResources() override;

  SQVDisplayResource* FindDisplay(int32_t resource) const noexcept;
  SQVCameraResource* FindCamera(int32_t resource) const noexcept;

 private:
  static const SQVDataSetItemTable& Table();

  int ReadDisplays(void* buffer, CQVAgent* reader);
  int WriteDisplays(void* buffer, CQVAgent* writer);
  int ReadCameras(void* buffer, CQVAgent* reader);
  int WriteCameras(void* buffer, CQVAgent* writer);
  // Requests 18 and 19, for reads and writes alike.
  int DisplayOp(void* buffer, CQVAgent* caller);
  int CameraOp(void* buffer, CQVAgent* caller);
  int ForgetAgent(void* buffer, CQVAgent* writer);
  // The number of a name: its position in names, appended when new; -1 when
  // the table cannot grow.
  int32_t NumberOf(const char16_t* name, int chars);
  void ReleaseAll();

  int OnDestroyItems() override;
};
