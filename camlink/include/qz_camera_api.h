// Camlink: flat C interface of the camera SDK.
#ifndef QZ_CAMERA_API_H
#define QZ_CAMERA_API_H

#include "qz_camera_types.h"

#ifdef __cplusplus
#include <cstddef>
extern "C" {
#endif

/* Result codes and names. The texts stay valid while the library is loaded. */
QZ_API const char* SqGetErrorStateString(int state);
QZ_API const char* SqGetErrorString(int state);
QZ_API const char* GetFeatureString(int feature_id);
QZ_API const char* SqGetApiVersion(void);

/* Log: level 0 debug and up, 1 warnings and errors, 2 errors, 3 none; folder NULL or "" is "./log/". */
QZ_API QZ_STATE SqSetInfoOutput(int level, bool console, const char* folder, int reserved);
QZ_API QZ_STATE SqLog(const char* text);
QZ_API QZ_STATE SqLogEx(const char* text, int level);

/* Reading frames. A frame's images may be read in two places only:
 *   - inside the frame callback (SqRegisterFrameCallback), which the SDK calls on its sync-frame thread
 *     for every frame while the stream runs; the next frame is fetched only after it returns;
 *   - after SqSetCmd(handle, QZ_CMD_GET_NEW_FRAME) (5001; 5009 and 5010 fetch the 3-D or the 2-D side)
 *     answered 0, on the thread that called it, with no frame callback registered: while one is
 *     registered, its thread fetches the next frame at the same time and replaces the images.
 * Pointers handed out (SqGetPtrValue, the FrameInfo record) point into the device object: never free
 * them; they stay valid until the next fetch of that device or its close. SqUnregisterFrameCallback
 * returns only after a callback running on another thread has returned, so a fetch right after it is
 * not raced by the sync-frame thread.
 *
 * Pointer ids (SqGetPtrValue):
 *   6001 QZ_PTR_2D_IMAGE_DATA   2-D image, width x height x channels samples of the FrameInfo's rgb_data
 *                               (uint8_t; uint16_t when its data_type is 2)
 *   6002 QZ_PTR_3D_AMP_DATA     amplitude, uint16_t, one per depth pixel
 *   6003 QZ_PTR_3D_DEPTH_DATA   depth, uint16_t millimetres, one per pixel (0: no measurement)
 *   6004 QZ_PTR_XYZ_DATA        float x, y, z per depth pixel (3 x width x height), in millimetres, or
 *                               metres when QZ_INT_XYZ_UNIT is not 0; (0, 0, 0) where depth is 0; needs
 *                               no fetch of its own: rebuilt from the current depth image at each call
 *   6009 QZ_PTR_FRAME_DATA      the FrameInfo record (and calls the frame callback, if any)
 *   6008 QZ_PTR_ALGORITHM_OUTPUT the on-board result by algorithm mode (QzAvoidanceOutputN in mode 4)
 *   6020 QZ_PTR_XYZIRT_DATA     XyzirtFrame with one XyzirtPoint per measured depth pixel
 *   6101 QZ_PTR_RAW_DATA        raw image, uint16_t, QZ_INT_RAW_WIDTH x QZ_INT_RAW_HEIGHT (needs
 *                               QZ_BOOL_ENABLE_GRAY_DATA); handed out once per frame: a second request
 *                               for the same frame answers -1
 *   6106 QZ_PTR_DTOF_DATA       dtof image, uint16_t, QZ_INT_DTOF_IMAGE_WIDTH x HEIGHT (needs
 *                               QZ_BOOL_ENABLE_DTOF_STREAM); once per frame, as 6101
 *   6005-6015                   intrinsic and extrinsic records; valid until the parameters change
 * Ids 6001-6003, 6008, 6009, 6101, 6106 need a fetched frame: without one they answer -4. */

/* Devices. The list array belongs to the SDK and is rewritten by every list request and open. An open
 * answering 25 (QZ_W_LOAD_DATAFUSELIB_ERROR) has opened the camera: the handle is valid and the camera
 * usable; only the host processing library was not found, so frames go out unprocessed. A failed open
 * leaves its reason for SqGetLastError(text, size, 0). */
QZ_API QZ_STATE SqGetDeviceList(QzDeviceInfo** list, int* count);
QZ_API QZ_STATE SqOpenDevice(QZ_OPEN_MODE mode, const char* param, SqHandle* handle, QzDeviceInfo* info);
QZ_API QZ_STATE SqOpenDevice_(const char* address, int device_type, SqHandle* handle, QzDeviceInfo* info);
QZ_API QZ_STATE SqCloseDevice(SqHandle handle);

/* Camera network settings; netmask and gateway may be NULL. */
QZ_API QZ_STATE SqSetCameraIp(SqHandle handle, const char* ip, const char* netmask, const char* gateway);
QZ_API QZ_STATE SqSetCameraProp(SqHandle handle, QzDeviceInfo* info, const char* text, bool flag);

/* Typed values by feature id. */
QZ_API QZ_STATE SqGetIntValue(SqHandle handle, int id, QzIntValueInfo* value);
QZ_API QZ_STATE SqGetFloatValue(SqHandle handle, int id, QzFloatValueInfo* value);
QZ_API QZ_STATE SqGetBoolValue(SqHandle handle, int id, bool* value);
QZ_API QZ_STATE SqGetStringValue(SqHandle handle, int id, char** value);
QZ_API QZ_STATE SqGetPtrValue(SqHandle handle, int id, void** value);
QZ_API QZ_STATE SqSetIntValue(SqHandle handle, int id, int value);
QZ_API QZ_STATE SqSetFloatValue(SqHandle handle, int id, float value);
QZ_API QZ_STATE SqSetBoolValue(SqHandle handle, int id, bool value);
QZ_API QZ_STATE SqSetStringValue(SqHandle handle, int id, const char* value);
QZ_API QZ_STATE SqSetCmd(SqHandle handle, int id);
/* SqSpecialControl(handle, "GetStreamStatistics", QzStreamStatistics*) fills the counts of every
 * stream's frames since its last start (published, handed over, dropped by the hand-over, discarded). */
QZ_API QZ_STATE SqSpecialControl(SqHandle handle, const char* command, void* value);

/* Callbacks. */
QZ_API QZ_STATE SqRegisterFrameCallback(SqHandle handle, SqFrameCallback callback, void* user);
QZ_API QZ_STATE SqUnregisterFrameCallback(SqHandle handle);
QZ_API QZ_STATE SqRegisterCameraStatusCallback(SqHandle handle, SqCameraStatusCallback callback, void* user);
QZ_API QZ_STATE SqUnregisterCameraStatusCallback(SqHandle handle);
QZ_API QZ_STATE SqRegisterImuDataCallback(SqHandle handle, SqImuDataCallback callback, void* user);
QZ_API QZ_STATE SqUnregisterImuDataCallback(SqHandle handle);
QZ_API QZ_STATE SqRegisterMsopDataCallback(SqHandle handle, SqMsopDataCallback callback, void* user);
QZ_API QZ_STATE SqUnregisterMsopDataCallback(SqHandle handle);

/* Streaming. */
QZ_API QZ_STATE SqStartStream(SqHandle handle);
QZ_API QZ_STATE SqStopStream(SqHandle handle);
QZ_API QZ_STATE SqStartMsop(SqHandle handle);
QZ_API QZ_STATE SqStopMsop(SqHandle handle);

/* User data; a buffer handed out by SqReadUserData belongs to the device object. */
QZ_API QZ_STATE SqWriteUserData(SqHandle handle, int start_addr, char* data, int size);

/* Files, attributes and region. SqSaveXYZ writes the points of the current frame (as 6004) to path,
 * whose extension chooses the format: ".ply", ".pcd" or ".txt" (any case); another answers -2. It needs
 * a fetched frame (-26 before the first fetch): call it inside the frame callback or after
 * SqSetCmd(handle, QZ_CMD_GET_NEW_FRAME). */
QZ_API QZ_STATE SqSaveXYZ(SqHandle handle, const char* path);
QZ_API QZ_STATE SqSaveJsonConf(SqHandle handle);
QZ_API QZ_STATE SqSetParamPath(SqHandle handle, const char* path);
QZ_API QZ_STATE SqSetAttribute(SqHandle handle, int key, int value);
QZ_API QZ_STATE SqSetROI(SqHandle handle, int offset_x, int offset_y, int width, int height, int reserved);

/* Last errors: handle 0 reads the process-wide text. */
QZ_API QZ_STATE SqGetLastError(char* err, int max_size, SqHandle handle);
QZ_API QZ_STATE SqGetLastErrorCode(SqHandle handle, int* code);

/* Process-wide switches. */
QZ_API QZ_STATE SqSetGpuEnable(bool enable);
QZ_API QZ_STATE SqGetGpuEnable(bool* enable);
QZ_API QZ_STATE SqSetLoadCv(bool load);
QZ_API QZ_STATE SqSetParallelThread(int threads);
QZ_API QZ_STATE SqSetPtpEnable(bool enable);
QZ_API QZ_STATE SqGetPtpEnable(bool* enable);
/* 0 TurboJPEG, 1 the processing library, 2 MPP (not available here). */
QZ_API QZ_STATE SqSetJpegDecodeMethod(int method);

/* Not supported: always QZ_ERROR. */
QZ_API QZ_STATE SqGetFrequency(SqHandle handle, ...);
QZ_API QZ_STATE SqGetMDepthAmp(SqHandle handle, ...);
QZ_API QZ_STATE SqGetRays(SqHandle handle, ...);
QZ_API QZ_STATE SqSetRegister(SqHandle handle, ...);

#ifdef __cplusplus
}

#include <string>
#include <utility>
#include <vector>

/* Exports that take references or standard-library containers: caller and library share
 * these definitions. */
extern "C" {
QZ_API QZ_STATE SqSetRegValue(SqHandle handle, unsigned& reg_addr, unsigned& reg_val);
QZ_API QZ_STATE SqReadUserData(SqHandle handle, int start_addr, char** data, int& size);
QZ_API QZ_STATE SqOperCustomReg(SqHandle handle, int sensor_type, int write_or_read, unsigned& address,
                                unsigned& value);
QZ_API QZ_STATE SqOperCustomMem(SqHandle handle, int write_or_read, unsigned start_addr, unsigned char** data,
                                unsigned& size);
QZ_API QZ_STATE SqCaptureOnce(SqHandle handle, int type, std::vector<unsigned char>& data);
QZ_API QZ_STATE SqUpLoadFiles(SqHandle handle, const std::vector<std::string>& files, QZ_UPLOAD_FILE_TYPE type);
QZ_API QZ_STATE SqSetCapability(SqHandle handle, std::vector<std::pair<int, int>>& feature_modes,
                                std::vector<std::pair<int, int>>& int_flags,
                                std::vector<std::pair<int, int>>& float_flags);
}
/* Device list of one device series: 5 the local loop device only (nothing is searched). */
QZ_API QZ_STATE SqGetDeviceList(QzDeviceInfo** list, int* count, QZ_DEVICE_SERIALS series);
#endif

#endif /* QZ_CAMERA_API_H */
