// Camlink: the public types of the C interface (result codes, records, callbacks) and the export
// macro, without the exported functions.
#ifndef QZ_CAMERA_TYPES_H
#define QZ_CAMERA_TYPES_H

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

/* The frame record handed to the frame callback; it points into memory of the device object.
 * frame_state: 0 normal, -29 the depth frame carried the multi-camera interference flag, -30 the
 * camera set an error status in the depth frame's leader, -12 the depth frame was refused (its size or
 * format), -19 no depth frame came with this set. An image whose stream failed has data NULL.
 * Every pointer stays valid until the next frame is fetched for that device (or the device closes). */
typedef struct FrameInfo {
  int32_t frame_state;
  SqHandle handle;
  FrameDataInfo depth_data;
  FrameDataInfo amp_data;
  FrameDataInfo rgb_data;
  FrameDataInfo app_data;
  FrameInfoExt* ext_info;
} FrameInfo;

/* Obstacle-avoidance result of algorithm mode 4 (4144 bytes), built from the frame's algorithm
 * payload; when state is non-zero no other field is filled. cloud_output holds number_3d points of
 * 16 bytes, obstacleBoxs number_box boxes of 1688 bytes; both owned by the SDK, null when empty. */
typedef struct QzAvoidanceOutputN {
  uint32_t state;       /* 0 */
  uint8_t header[16];   /* 4 */
  uint32_t number_3d;   /* 20 */
  void* cloud_output;   /* 24 */
  uint32_t number_box;  /* 32 */
  void* obstacleBoxs;   /* 40 */
  uint8_t tail[4096];   /* 48 */
} QzAvoidanceOutputN;

/* camera_status: 0 closed, 1 opened or stopped, 2 streaming, 3 reconnecting, 4 reconnected. */
typedef struct CameraStatus {
  int32_t camera_status;
  int64_t change_time_ms;
} CameraStatus;

/* One point of QZ_PTR_XYZIRT_DATA: coordinates in the unit of QZ_INT_XYZ_UNIT, the amplitude, the
 * time in microseconds after the record's timestamp, the scan ring, the pixel; flag is always 0. */
typedef struct XyzirtPoint {
  float x;
  float y;
  float z;
  uint32_t intensity;
  uint32_t time_offset;
  uint8_t ring;
  uint16_t row;
  uint16_t col;
  uint8_t flag;
} XyzirtPoint;

/* The points of one depth frame (QZ_PTR_XYZIRT_DATA): camera time in microseconds, the number of
 * points, the first point. */
typedef struct XyzirtFrame {
  int64_t timestamp;
  int32_t count;
  XyzirtPoint* points;
} XyzirtFrame;

/* What became of one stream's frames since its last start: published complete by the receiver,
 * handed over (to the frame callback or a fetch), dropped by the hand-over (not taken before the next
 * frames needed their place, or a newer one was taken first) and discarded by the stop while they
 * waited. published = handed_over + dropped + discarded + the frames still waiting (at most 4). */
typedef struct QzStreamCounts {
  uint64_t published;
  uint64_t handed_over;
  uint64_t dropped;
  uint64_t discarded;
} QzStreamCounts;

/* The stream statistics: SqSpecialControl(handle, "GetStreamStatistics", &statistics). */
typedef struct QzStreamStatistics {
  QzStreamCounts depth;
  QzStreamCounts amplitude;
  QzStreamCounts raw;
  QzStreamCounts rgb;
  QzStreamCounts algorithm;
  QzStreamCounts dtof;
} QzStreamStatistics;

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

/* One scan of a range scanner, sent to the camera (48 bytes). range_count 0 or less: computed from
 * the angles and written back. head and scan_info are carried to the camera unread. */
typedef struct QzLaser {
  uint8_t head[12];
  float angle_min;
  float angle_max;
  float angle_increment;
  uint32_t scan_info[3];
  float range_count;
  float* ranges;
} QzLaser;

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

#ifdef __cplusplus
}
#endif

#endif /* QZ_CAMERA_TYPES_H */
