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

/* Result codes and names. The texts stay valid while the library is loaded. */
QZ_API const char* SqGetErrorStateString(int state);
QZ_API const char* SqGetErrorString(int state);
QZ_API const char* GetFeatureString(int feature_id);
QZ_API const char* SqGetApiVersion(void);

/* Log: level 0 debug and up, 1 warnings and errors, 2 errors, 3 none; folder NULL or "" is "./log/". */
QZ_API QZ_STATE SqSetInfoOutput(int level, bool console, const char* folder, int reserved);
QZ_API QZ_STATE SqLog(const char* text);
QZ_API QZ_STATE SqLogEx(const char* text, int level);

#ifdef __cplusplus
}
#endif

#endif /* QZ_CAMERA_API_H */
