#pragma once
// Stand-ins for the hardware warp-device links until the export and warp
// device code exists: each link only keeps its device address and says which
// device family it talks to. The creators have the final signature, so the
// creator registry (QVWarpDeviceRegistry.h) stays as it is when the real
// classes replace these.

#include <string>

struct SQVOSS_WarpBox_Communication {
  explicit SQVOSS_WarpBox_Communication(const char* deviceAddress)
      : address(deviceAddress != nullptr ? deviceAddress : "") {}
  virtual ~SQVOSS_WarpBox_Communication() = default;
  SQVOSS_WarpBox_Communication(const SQVOSS_WarpBox_Communication&) = delete;
  SQVOSS_WarpBox_Communication& operator=(const SQVOSS_WarpBox_Communication&) = delete;

  // The device-type name the creator is registered under.
  virtual const char* TypeName() const = 0;

  std::string address;
};

#define QV_DECLARE_WARPBOX_STUB(Class, Name)                                         \
  struct Class final : SQVOSS_WarpBox_Communication {                                \
    using SQVOSS_WarpBox_Communication::SQVOSS_WarpBox_Communication;                \
    const char* TypeName() const override { return Name; }                           \
    static SQVOSS_WarpBox_Communication** Create(SQVOSS_WarpBox_Communication** out, \
                                                 const char* deviceAddress);         \
  };

QV_DECLARE_WARPBOX_STUB(SQVOSS_WarpBox_MIPS_Communication, "mips")
QV_DECLARE_WARPBOX_STUB(SQVOSS_WarpBox_PULSE_Communication, "pulse")
QV_DECLARE_WARPBOX_STUB(SQVOSS_WarpBox_Warper4K_Communication, "Warper4K")
QV_DECLARE_WARPBOX_STUB(SQVOSS_WarpBox_Norxe_Communication, "Norxe")
QV_DECLARE_WARPBOX_STUB(SQVOSS_WarpBox_DELTA_Communication, "DELTA")
QV_DECLARE_WARPBOX_STUB(SQVOSS_WarpBox_HIVE_Communication, "hive")

#undef QV_DECLARE_WARPBOX_STUB
