#include "core/export/QVWarpBoxStub.h"

#include <new>

#define QV_DEFINE_WARPBOX_STUB(Class)                                                                     \
  SQVOSS_WarpBox_Communication** Class::Create(SQVOSS_WarpBox_Communication** out, const char* address) { \
    if (out != nullptr) *out = new (std::nothrow) Class(address);                                         \
    return out;                                                                                           \
  }

QV_DEFINE_WARPBOX_STUB(SQVOSS_WarpBox_MIPS_Communication)
QV_DEFINE_WARPBOX_STUB(SQVOSS_WarpBox_PULSE_Communication)
QV_DEFINE_WARPBOX_STUB(SQVOSS_WarpBox_Warper4K_Communication)
QV_DEFINE_WARPBOX_STUB(SQVOSS_WarpBox_Norxe_Communication)
QV_DEFINE_WARPBOX_STUB(SQVOSS_WarpBox_DELTA_Communication)
QV_DEFINE_WARPBOX_STUB(SQVOSS_WarpBox_HIVE_Communication)

#undef QV_DEFINE_WARPBOX_STUB
