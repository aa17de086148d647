#pragma once
// The type codes of the concrete create parameters, one row each: the
// number the class's constructor sets (and its consumer compares first),
// its name, and the class. Codes 2, 9, 14, 31, 32 and 44 belong to no class.

#include <cstdint>

// X(code, name, class)
// clang-format off
#define QV_PARAM_TYPE_LIST(X) \
  X( 1, kQVParamIdleCreate,            CQVSAP_IdleCreate) \
  X( 3, kQVParamSingleCalib,           CQVSAP_SingleCalib) \
  X( 4, kQVParamScatterCalib,          CQVSAP_ScatterCalib) \
  X( 5, kQVParamMultiCalib,            CQVSAP_MultiCalib) \
  X( 6, kQVParam3DModelCalib,          CQVSAP_3DModelCalib) \
  X( 7, kQVParamRoundCaveCalib,        CQVSAP_RoundCaveCalib) \
  X( 8, kQVParamNetCalib,              CQVSAP_NetCalib) \
  X(10, kQVParamPresenter,             CQVSAP_Presenter) \
  X(11, kQVParamNetPresenter,          CQVSAP_NetPresenter) \
  X(12, kQVParamGUIService,            CQVSAP_GUIService) \
  X(13, kQVParamNetworkController,     CQVSAP_NetworkController) \
  X(15, kQVParamDirectRenderer,        CQVSAP_DirectRenderer) \
  X(16, kQVParamCalibCommerce,         CQVSAP_CalibCommerce) \
  X(17, kQVParam3DModelTreating,       CQVSAP_3DModelTreating) \
  X(18, kQVParamScriptHost,            CQVSAP_ScriptHost) \
  X(19, kQVParamAbstractDisplay,       CQVSAP_AbstractDisplay) \
  X(20, kQVParamCamBasedCalib,         CQVSAP_CamBasedCalib) \
  X(21, kQVParamNativeWarpUse,         CQVSAP_NativeWarpUse) \
  X(22, kQVParamGlDisplay,             CQVIAP_GlDisplay) \
  X(23, kQVParamDxDisplay,             CQVIAP_DxDisplay) \
  X(24, kQVParamImgDisplay,            CQVIAP_ImgDisplay) \
  X(25, kQVParamDeltaDisplay,          CQVIAP_DeltaDisplay) \
  X(26, kQVParamCamera,                CQVIAP_Camera) \
  X(27, kQVParamOSInfo,                CQVIAP_OSInfo) \
  X(28, kQVParamGUITransceiver,        CQVIAP_GUITransceiver) \
  X(29, kQVParamImgDesktopGrab,        CQVIAP_ImgDesktopGrab) \
  X(30, kQVParamFileLoader,            CQVIAP_FileLoader) \
  X(33, kQVParamCalibDevSel,           CQVPAP_CalibDevSel) \
  X(34, kQVParam3DCalibDevSel,         CQVPAP_3DCalibDevSel) \
  X(35, kQVParamAutoBright,            CQVPAP_AutoBright) \
  X(36, kQVParamCalibDevConc,          CQVPAP_CalibDevConc) \
  X(37, kQVParamManualMPAdjust,        CQVPAP_ManualMPAdjust) \
  X(38, kQVParamNetManualMPAdjust,     CQVPAP_NetManualMPAdjust) \
  X(39, kQVParamAutoThreshold,         CQVPAP_AutoThreshold) \
  X(40, kQVParamBubbleInspect,         CQVPAP_BubbleInspect) \
  X(41, kQVParamEstimateGeom,          CQVPAP_EstimateGeom) \
  X(42, kQVParamEstimateColor,         CQVPAP_EstimateColor) \
  X(43, kQVParamCalibHelper,           CQVPAP_CalibHelper) \
  X(45, kQVParamQVCorrection,          CQVPAP_QVCorrection) \
  X(46, kQVParamQVNetCorrection,       CQVPAP_QVNetCorrection) \
  X(47, kQVParamPixelMap,              CQVPAP_PixelMap) \
  X(48, kQVParamManageIdleDS,          CQVPAP_ManageIdleDS) \
  X(49, kQVParamCalibRoundCaveMeasure, CQVPAP_CalibRoundCaveMeasure) \
  X(50, kQVParamRemoteCoreSel,         CQVPAP_RemoteCoreSel) \
  X(51, kQVParamCalibCommerceTask,     CQVPAP_CalibCommerceTask) \
  X(52, kQVParam3DModelMeasure,        CQVPAP_3DModelMeasure) \
  X(53, kQVParam3DModelComputation,    CQVPAP_3DModelComputation) \
  X(54, kQVParamIntrinsicPrjCalib,     CQVPAP_IntrinsicPrjCalib) \
  X(55, kQVParamAddGUIInteraction,     CQVPAP_AddGUIInteraction) \
  X(56, kQVParamAppFrontend,           CQVDSP_AppFrontend) \
  X(57, kQVParamGUIData,               CQVDSP_GUIData)
// clang-format on

enum EQVParamType : int32_t {
  // The bases (CQVParam, CQVAgentCreateParam, CQVDataSetCreateParam,
  // CQVInterObCreateParam) name no class.
  kQVParamBase = -1,
#define QV_PARAM_TYPE_ENUMERATOR(code, name, cls) name = code,
  QV_PARAM_TYPE_LIST(QV_PARAM_TYPE_ENUMERATOR)
#undef QV_PARAM_TYPE_ENUMERATOR
};

// The class a type code names ("CQVSAP_MultiCalib"); null for codes without
// a row.
constexpr const char* QVParamTypeClassName(int32_t typeCode) {
  switch (typeCode) {
#define QV_PARAM_TYPE_CASE(code, name, cls) \
  case code:                                \
    return #cls;
    QV_PARAM_TYPE_LIST(QV_PARAM_TYPE_CASE)
#undef QV_PARAM_TYPE_CASE
    default:
      return nullptr;
  }
}
