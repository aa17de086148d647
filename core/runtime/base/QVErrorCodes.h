#pragma once
// The core's error codes, one row each: the number reported through the
// error out-parameters and returned by the exported functions, its name, and
// the text the front ends show for it (byte for byte as the core has always
// given it). The table of texts is built from this list, so number, name and
// text cannot drift apart. Codes 105 to 112 have no row: they read as
// undefined.

#include <cstdint>

// X(code, name, text)
// clang-format off
#define QV_ERROR_LIST(X) \
  X(  0, kQVErrNone,                       "OK.") \
  X(  1, kQVErrNothingToDo,                "OK. (nothing to do).") \
  X(  2, kQVErrConnectionNotActivated,     "Connection couldn't be activated.") \
  X(  3, kQVErrWrongParamContainer,        "Wrong parameter container due to this object/action.") \
  X(  4, kQVErrParamContainerMissing,      "Reqired parameter container was not specified.") \
  X(  5, kQVErrParamMissing,               "Reqired parameter missing.") \
  X(  6, kQVErrInstanceHandleMissing,      "Reqired instance handle not set.") \
  X(  7, kQVErrResourceMissing,            "Reqired ressource missing.") \
  X(  8, kQVErrWrongEntity,                "Wrong entity due to action.") \
  X(  9, kQVErrEntityWrongState,           "Entity has wrong state due to this action.") \
  X( 10, kQVErrAgentWrongState,            "Agent has wrong state due to this action.") \
  X( 11, kQVErrDataSetWrongState,          "Dataset has wrong state due to this action.") \
  X( 12, kQVErrAreaNotInitialized,         "Area is not properly initialized.") \
  X( 13, kQVErrParamMismatch,              "Parameter doesn't fit the action.") \
  X( 14, kQVErrSignalMismatch,             "Signal doesn't fit the action.") \
  X( 15, kQVErrFileTypeRejected,           "Files of this typ are not accepted for this action.") \
  X( 16, kQVErrFileNotAccessible,          "The file is read only or couldn't access.") \
  X( 17, kQVErrAreaUnavailable,            "Area isn't available.") \
  X( 18, kQVErrNoDataSetAccess,            "No access to required data collection.") \
  X( 19, kQVErrNoInterObAccess,            "No access to required interface object.") \
  X( 20, kQVErrNoCacheAccess,              "No access to required cache.") \
  X( 21, kQVErrObjectNotFound,             "Could not find the requested object.") \
  X( 22, kQVErrAgentNotFound,              "Could not find the requested agent.") \
  X( 23, kQVErrDataSetNotFound,            "Could not find the requested data collection.") \
  X( 24, kQVErrCreateSyncInterface,        "Could not create the intern synchronisation interface.") \
  X( 25, kQVErrCreateSignalInterface,      "Could not create the signal interface.") \
  X( 26, kQVErrCreateProcessInterface,     "Could not create the process interface.") \
  X( 27, kQVErrCreateEscapeEvent,          "Could not create the escape event.") \
  X( 28, kQVErrCreateCompoundArea,         "Could not create compound area.") \
  X( 29, kQVErrCreateAgent,                "Could not create agent.") \
  X( 30, kQVErrCreateDataSet,              "Could not create data collection.") \
  X( 31, kQVErrCreateArea,                 "Could not create area.") \
  X( 32, kQVErrCreateInterOb,              "Could not create interface object.") \
  X( 33, kQVErrCreateExternInterObs, \
    "Could not create all interface objects to extern data collections.") \
  X( 34, kQVErrNoUnifiedId,                "Could not get unified ID.") \
  X( 35, kQVErrIdleSchedulerInit,          "Failed initializing idle scheduler.") \
  X( 36, kQVErrCreateDeviceContext,        "Could not create required device context.") \
  X( 37, kQVErrCreateResource,             "Could not create required ressource.") \
  X( 38, kQVErrCreateWatchDog,             "Could not create required Watch Dog.") \
  X( 39, kQVErrCreateDeviceRepresentation, "Could not create required repraesentation for device.") \
  X( 40, kQVErrCreateImage,                "Could not create required image.") \
  X( 41, kQVErrAlreadyExists,              "Interface/entity already existing.") \
  X( 42, kQVErrCreateGLContent,            "Could not create OpenGL content.") \
  X( 43, kQVErrCreateDynamicList,          "Could not create dynamic list.") \
  X( 44, kQVErrAgentTermination,           "Error during agent termnation.") \
  X( 45, kQVErrAgentDestruction,           "Error during destruction of agent.") \
  X( 46, kQVErrAlreadyDestroyed,           "Interface/entity already destructed.") \
  X( 47, kQVErrFileNotDestroyed,           "The file could not be destroyed.") \
  X( 48, kQVErrInitObject,                 "Couldn't initialize interface/required object.") \
  X( 49, kQVErrRegisterEntity,             "Couldn't register entity.") \
  X( 50, kQVErrDeregisterEntity,           "Couldn't deregister entity.") \
  X( 51, kQVErrAgentRevoke,                "Agent couldn't be revoked.") \
  X( 52, kQVErrAgentActivation,            "Error during activating agent.") \
  X( 53, kQVErrAgentRequest,               "Agent could not calculate request.") \
  X( 54, kQVErrAgentSuspension,            "Error during suspending of agent.") \
  X( 55, kQVErrAgentNotAlive,              "Agent not alive.") \
  X( 56, kQVErrSignalInterface,            "Error apppeared on signal interface.") \
  X( 57, kQVErrProcessInterface,           "Error apppeared on process interface.") \
  X( 58, kQVErrSubscriptionInterface,      "Error apppeared on data abonement interface.") \
  X( 59, kQVErrSendSignal,                 "signal could not be send to agent.") \
  X( 60, kQVErrSendStartSignal,            "Start signal could not be send.") \
  X( 61, kQVErrGenerateSignal,             "Couldn't generate signal.") \
  X( 62, kQVErrSignalDefinition,           "Couldn't establish signal definition.") \
  X( 63, kQVErrPreProcess,                 "Error apppeared on pre-process.") \
  X( 64, kQVErrPostProcess,                "Error apppeared on post-process.") \
  X( 65, kQVErrCleanProcessSpace,          "Error apppeared on cleaning process space.") \
  X( 66, kQVErrFillProcessSpace,           "Error apppeared on filling process space.") \
  X( 67, kQVErrDataSetClosedUnexpectedly, \
    "Agent is active and linked data collection has been closed unexpectedly.") \
  X( 68, kQVErrDataSetSync, \
    "Error apppeared on intern synchronisation interface of the data collection.") \
  X( 69, kQVErrInterObSync, \
    "Error apppeared on intern synchronisation interface of the interface object.") \
  X( 70, kQVErrAreaInterface,              "Error apppeared on interface between areas.") \
  X( 71, kQVErrSyncInit,                   "Error initializing synchronisation interface.") \
  X( 72, kQVErrBehaviourRequest,           "Behaviour request could not be finished.") \
  X( 73, kQVErrExternCameraInUse,          "No access to currently extern used camera.") \
  X( 74, kQVErrSetData,                    "Error apppeared on setting data.") \
  X( 75, kQVErrGetData,                    "Error apppeared on getting data.") \
  X( 76, kQVErrHardKill,                   "Entity destroyed via HardKill.") \
  X( 77, kQVErrEntityName,                 "Name of entity invalid or already used.") \
  X( 78, kQVErrResourceGone,               "Used ressource not available anymore (camera/display).") \
  X( 79, kQVErrSetMode,                    "Could not set usable mode.") \
  X( 80, kQVErrTimestamp, \
    "Setting the timestamp for results was failed at least one time.") \
  X( 81, kQVErrEmptyList,                  "Could not calculate due to empty list.") \
  X( 82, kQVErrSelectGLContext,            "Could not select OpenGL render context.") \
  X( 83, kQVErrCopyImageInfo,              "Could not copy image information.") \
  X( 84, kQVErrUserInteraction,            "Could not establish required user interaction.") \
  X( 85, kQVErrRestartInteraction,         "The current user interaction should be restarted.") \
  X( 86, kQVErrUserUndo,                   "User has used undo function.") \
  X( 87, kQVErrLostDevice,                 "Used render device is missing (LostDevice).") \
  X( 88, kQVErrPrepareRenderDevice,        "Could not prepare render device to render.") \
  X( 89, kQVErrRendering,                  "Error during rendering.") \
  X( 90, kQVErrCreateVirtualCanvas,        "Error during creating the virtual canvas.") \
  X( 91, kQVErrLoadConfigFile,             "Runtime environment couldn't load configuration file.") \
  X( 92, kQVErrLoadDeviceConfigFile, \
    "Runtime environment couldn't load extended device configuration file.") \
  X( 93, kQVErrLoadPositionDefFile, \
    "Runtime environment couldn't load indexed 3D position definition file.") \
  X( 94, kQVErrLoadContentSpaceDefFile, \
    "Runtime environment couldn't load custom content space definition file.") \
  X( 95, kQVErrLoadSurfaceDefFile,         "Runtime environment couldn't load surface definition file.") \
  X( 96, kQVErrLoadGPUSocketFile, \
    "Runtime environment couldn't load GPU socket layout database file.") \
  X( 97, kQVErrLoadDisplayNameDefFile, \
    "Runtime environment couldn't load initial display name definition file.") \
  X( 98, kQVErrLoadThumbnailFile,          "Runtime environment couldn't load thumbnail information file.") \
  X( 99, kQVErrSaveDeviceConfigFile, \
    "Runtime environment couldn't save extended device configuration file.") \
  X(100, kQVErrSavePositionDefFile, \
    "Runtime environment couldn't save indexed 3D position definition file.") \
  X(101, kQVErrSaveSurfaceDefFile,         "Runtime environment couldn't save surface definition file.") \
  X(102, kQVErrSaveContentSpaceDefFile, \
    "Runtime environment couldn't save custom content space definition file.") \
  X(103, kQVErrSaveDisplayNameDefFile, \
    "Runtime environment couldn't save initial display name definition file.") \
  X(104, kQVErrSaveThumbnailFile,          "Runtime environment couldn't save thumbnail information file.") \
  X(113, kQVErrCacheInUse,                 "A requested cache is in use and couldn't be manipulated.") \
  X(114, kQVErrTimeout,                    "A waiting request is out of time.") \
  X(115, kQVErrPCNotAccessible,            "PC was not accessible.") \
  X(116, kQVErrCleanUp,                    "A clean up task fails.") \
  X(117, kQVErrCalculation,                "A calculation fails.") \
  X(118, kQVErrSaveToFile,                 "Data couldn't be saved to file.") \
  X(119, kQVErrLoadFromFile,               "Data couldn't be load from file.") \
  X(120, kQVErrAlreadyActive,              "An entity is active already.") \
  X(121, kQVErrDoppSingleMonitor, \
    "AMD DOPP only supports one desktop monitor. Create an Eyefinity(R) group to use multiple displays.") \
  X(122, kQVErrScriptAborted,              "Script execution was aborted.") \
  X(123, kQVErrScriptFinished,             "Script execution was finished.") \
  X(124, kQVErrNoMemory,                   "Memory Alocation Error") \
  X(125, kQVErrIpAddrTable,                "GetIpAddrTable failed") \
  X(126, kQVErrLoadDeviceParamCache,       "Runtime environment couldn't load device parameter cache file.") \
  X(127, kQVErrSaveDeviceParamCache,       "Runtime environment couldn't save device parameter cache file.") \
  X(128, kQVErrLoadCommonParamCache,       "Runtime environment couldn't load common parameter cache file.") \
  X(129, kQVErrSaveCommonParamCache,       "Runtime environment couldn't save common parameter cache file.") \
  X(130, kQVErrLoadExportInfoCache, \
    "Runtime environment couldn't load export information cache file.") \
  X(131, kQVErrSaveExportInfoCache, \
    "Runtime environment couldn't save export information cache file.") \
  X(132, kQVErrInvalidProjectName,         "Invalid Project Name") \
  X(133, kQVErrInvalidFileName,            "Invalid File Name") \
  X(134, kQVErrInvalidPath,                "Invalid Path") \
  X(135, kQVErrCreateSocket,               "A network socket couldn't created.") \
  X(136, kQVErrSendRequestHeader,          "Could not send request header data.") \
  X(137, kQVErrSendRequestBody,            "Could not send request body data.") \
  X(138, kQVErrUndefined,                  "Undefined error.")
// clang-format on

enum EQVError : int32_t {
#define QV_ERROR_ENUMERATOR(code, name, text) name = code,
  QV_ERROR_LIST(QV_ERROR_ENUMERATOR)
#undef QV_ERROR_ENUMERATOR
};
