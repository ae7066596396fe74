// Camlink: flat C interface of the camera SDK.
#ifndef QZ_CAMERA_API_H
#define QZ_CAMERA_API_H

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#include "qz_camera_features.h"

#if defined(CAMLINK_BUILD)
#define QZ_API __attribute__((visibility("default")))
#else
#define QZ_API
#endif

#ifdef __cplusplus
#include <cstddef>
extern "C" {
#endif

/* Device handle; for the main family the 48-bit MAC address as a number. */
typedef uint64_t SqHandle;

/* Result of every Camlink function: 0 success, positive warnings, negative errors. */
typedef enum QZ_STATE {
  QZ_SUCCESS = 0,
  QZ_ERROR = -1,
  QZ_E_NOT_SUPPORT = -2,
  QZ_E_NETWORK_ERROR = -3,
  QZ_E_INPUT_ILLEGAL = -4,
  QZ_E_RECONNECTING = -5,
  QZ_E_DEVICE_ERROR = -6,
  QZ_E_DEVICE_NEED_UPDATE = -7,
  QZ_E_API_NEED_UPDATE = -8,
  QZ_E_CTRL_PERMISS_ERROR = -9,
  QZ_E_GET_DEVICEINFO_ERROR = -10,
  QZ_E_IMAGE_SIZE_ERROR = -11,
  QZ_E_IMAGE_PARTITION_ERROR = -12,
  QZ_E_DEVICE_NOT_CONNECTED = -13,
  QZ_E_DEVICE_INIT_FAILED = -14,
  QZ_E_DEVICE_NOT_FOUND = -15,
  QZ_E_FILE_INVALID = -16,
  QZ_E_CRC_CHECK_FAILED = -17,
  QZ_E_TIME_OUT = -18,
  QZ_E_FRAME_LOSS = -19,
  QZ_E_ENABLE_ANYSTREAM_FAILED = -20,
  QZ_E_NOT_RECEIVE_STREAM = -21,
  QZ_E_PARSE_STREAM_FAILED = -22,
  QZ_E_PROCESS_IMAGE_FAILED = -23,
  QZ_E_SETTING_NOT_ALLOWED = -24,
  QZ_E_LOAD_DATAFUSELIB_ERROR = -25,
  QZ_E_FUNCTION_CALL_LOGIC_ERROR = -26,
  QZ_E_IPAPPDR_UNREACHABLE_ERROR = -27,
  QZ_E_FRAME_ID_NOT_MATCH = -28,
  QZ_E_FRAME_MULTI_MACHINE = -29,
  QZ_W_NOT_SUPPORT = 2,
  QZ_W_LOAD_DATAFUSELIB_ERROR = 25
} QZ_STATE;

/* Device type: 1001 Q5, 1002 Q8, 1003 Q6Pro, 1004 Q6Mega, 1005 Q6, 1006 Q6Z7_7, 1007 Q6ProZ7_7,
 * 2001 R7, 2002 R5, 2003 R5MaxGTOF, 2004 R5Max904, 2005 R5MaxZ7_7, 2101 R8, 2108 R74,
 * 2109 R74Pro, 2110 R74Ultra, 2201 R77, 3001 U7, 3002 U5, 4001 W7, 4002 W5,
 * 5001 VR (second family), 5002 Y6, 6001 Z7Pro, 6002 Z5Pro. */
typedef int QZ_DEVICE_TYPE;

/* Public device record: 496 bytes. Text fields hold at most 32 bytes and are not
 * terminated when full. */
typedef struct QzDeviceInfo {
  SqHandle handle;          /* 0 */
  int32_t device_type;      /* 8 */
  char cameraid[32];        /* 12 */
  char ip[32];              /* 44: address ":" port */
  char serial_number[32];   /* 76 */
  char mac[32];             /* 108 */
  char firmware_ver[32];    /* 140 */
  char algor_version[32];   /* 172 */
  char device_name[32];     /* 204 */
  char netmask[32];         /* 236 */
  char gateway[32];         /* 268 */
  int32_t alt_ccp;          /* 300 */
  uint8_t reserved[192];    /* 304 */
} __attribute__((packed, aligned(4))) QzDeviceInfo;

/* Capability and value record of an int feature (32 bytes). support: 0 none, 1 read and write,
 * 2 read only, 3 write only. */
typedef struct QzIntValueInfo {
  bool set_enable;
  int32_t cur_value;
  int32_t max_value;
  int32_t min_value;
  int32_t support;
  int32_t reserved[3];
} QzIntValueInfo;

/* The same for a float feature; the support code is stored as a float. */
typedef struct QzFloatValueInfo {
  bool set_enable;
  float cur_value;
  float max_value;
  float min_value;
  float support;
  float reserved[3];
} QzFloatValueInfo;

/* One image of a frame. data_type: OpenCV depth code for images (0 8-bit, 2 16-bit unsigned);
 * for the algorithm record the result kind. Time stamps in microseconds. */
typedef struct FrameDataInfo {
  int32_t data_type;
  int32_t width;
  int32_t height;
  int32_t channels;
  void* data;
  uint64_t sensor_timestamp;
  uint64_t receive_timestamp;
} FrameDataInfo;

typedef struct FrameInfoExt {
  uint32_t depth_frame_id;
  uint32_t amp_frame_id;
  uint32_t rgb_frame_id;
  uint32_t app_frame_id;
  uint8_t reserved[24];
} FrameInfoExt;

/* The frame record handed to the frame callback; it points into memory of the device object. */
typedef struct FrameInfo {
  int32_t frame_state;
  SqHandle handle;
  FrameDataInfo depth_data;
  FrameDataInfo amp_data;
  FrameDataInfo rgb_data;
  FrameDataInfo app_data;
  FrameInfoExt* ext_info;
} FrameInfo;

/* camera_status: 0 closed, 1 opened or stopped, 2 streaming, 3 reconnecting, 4 reconnected. */
typedef struct CameraStatus {
  int32_t camera_status;
  int64_t change_time_ms;
} CameraStatus;

/* IMU sample (112 bytes): acceleration in m/s2, angular rate in rad/s. */
typedef struct QzImuData {
  int32_t state;
  uint8_t reserved[12];
  uint8_t raw[56];
  float acc_x;
  float acc_y;
  float acc_z;
  float gyro_x;
  float gyro_y;
  float gyro_z;
  uint64_t timestamp;
  uint64_t host_timestamp;
} QzImuData;

/* One MSOP datagram, unchanged. */
typedef struct MsopData {
  uint8_t data[976];
} MsopData;

typedef int QZ_UPLOAD_FILE_TYPE;
/* 0 list index, 1 IP address, 2 serial number, 3 camera id. */
typedef int QZ_OPEN_MODE;
/* 5: the local loop device only; any other value searches every family. */
typedef int QZ_DEVICE_SERIALS;

/* Callbacks run on the SDK's own threads (a frame callback also on the thread of a
 * SqGetPtrValue call for QZ_PTR_FRAME_DATA). */
typedef void (*SqFrameCallback)(FrameInfo* frame, void* user);
typedef void (*SqCameraStatusCallback)(CameraStatus* status, void* user);
typedef void (*SqImuDataCallback)(QzImuData* data, void* user);
typedef void (*SqMsopDataCallback)(MsopData* data, void* user);

/* Result codes and names. The texts stay valid while the library is loaded. */
QZ_API const char* SqGetErrorStateString(int state);
QZ_API const char* SqGetErrorString(int state);
QZ_API const char* GetFeatureString(int feature_id);
QZ_API const char* SqGetApiVersion(void);

/* Log: level 0 debug and up, 1 warnings and errors, 2 errors, 3 none; folder NULL or "" is "./log/". */
QZ_API QZ_STATE SqSetInfoOutput(int level, bool console, const char* folder, int reserved);
QZ_API QZ_STATE SqLog(const char* text);
QZ_API QZ_STATE SqLogEx(const char* text, int level);

/* Devices. The list array belongs to the SDK and is rewritten by every list request and open. */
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

/* Files, attributes and region. */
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
