// Records and entry-point signatures of the outside processing library (Datafuse). Plain C records:
// the library and Camlink exchange them by value and by pointer.
#pragma once

#include "qz_mat.h"

#ifdef __cplusplus
extern "C" {
#endif

// Which images of the handle a call works on.
typedef enum IMAGE_SELECT {
  IMAGE_SELECT_3D = 0,  // depth and amplitude
  IMAGE_SELECT_2D = 1,  // the 2-D (colour) image
} IMAGE_SELECT;

// Geometry of the W5 calibration.
typedef struct INIT_W5ALGO_PARAMS {
  int tof_width;
  int tof_height;  // camera-reported 3-D height / 2
} INIT_W5ALGO_PARAMS;

// Per-frame switches of the W5 depth conversion.
typedef struct REALTIME_W5ALGO_PARAMS {
  int distance_to_z;  // non-zero: radial distance becomes Z
  int attribute;      // the device's attribute 0 (1 when not set)
} REALTIME_W5ALGO_PARAMS;

typedef void (*DatafuseLogCallback)(const char* text, int level, void* user);

#ifdef __cplusplus
}
#endif

// X(name, result, (arguments)) for every entry point bound while Camlink loads, in the library's
// table order. Results of 0 mean success wherever the result is an int.
#define QZ_DATAFUSE_LOAD_TIME_ENTRY_POINTS(X)                                                          \
  X(ApplyConvertColor, int, (void* handle, int code))                                                  \
  X(ApplyDepthToZ, int, (void* handle, int offset, int min_depth, int max_depth))                      \
  X(ApplyFilter, int, (void* handle, const char* filter_json, bool flag))                              \
  X(ApplyRgbD, int, (void* handle))                                                                    \
  X(ApplyRgbDSparse, int, (void* handle))                                                              \
  X(ApplyRgbtoD, int, (void* handle))                                                                  \
  X(ApplyRoiAndBinning, int, (void* handle, IMAGE_SELECT select))                                      \
  X(ApplyUndistort, int, (void* handle, IMAGE_SELECT select))                                          \
  X(GetDstImage, int, (void* handle, QzMat* depth, QzMat* amplitude, QzMat* colour))                   \
  X(GetExtrinsic, int, (void* handle, QzMat* rotation, QzMat* translation, int flags))                 \
  X(GetExtrinsicParameters, int, (void* handle, double* rotation, double* translation, int flags))     \
  X(GetGpuEnable, bool, ())                                                                            \
  X(GetImageSize, int, (void* handle, IMAGE_SELECT select, int* width, int* height, int flags))        \
  X(GetIntrinsic, int, (void* handle, IMAGE_SELECT select, QzMat* camera, QzMat* distortion, int flags)) \
  X(GetIntrinsicGeneric, int,                                                                          \
    (void* handle, IMAGE_SELECT select, QzMat* camera, QzMat* distortion, int* model, int flags))      \
  X(GetLibVersion, const char*, ())                                                                    \
  X(InitIntriFromJsonString, int,                                                                      \
    (void** handle, const char* calib_json, int tof_width, int tof_height, int rgb_width, int rgb_height)) \
  X(InitRgbIntriMat, int,                                                                              \
    (void** handle, QzMat camera, QzMat distortion, QzMat rotation, QzMat translation, int width, int height)) \
  X(InitRgbIntriMatWithdistortModel, int,                                                              \
    (void** handle, QzMat camera, QzMat distortion, QzMat rotation, QzMat translation, int width, int height, \
     int model))                                                                                       \
  X(InitRoiAndBinning, int,                                                                            \
    (void** handle, IMAGE_SELECT select, float scale, float binning, int x0, int y0, int x1, int y1))  \
  X(InitW5Params_JsonString, int,                                                                      \
    (void** handle, const char* calib2, const char* calib1, INIT_W5ALGO_PARAMS params))                \
  X(InitTofIntriMat, int, (void** handle, QzMat camera, QzMat distortion, int width, int height))      \
  X(InitTofIntriMatWithdistortModel, int,                                                              \
    (void** handle, QzMat camera, QzMat distortion, int width, int height, int model))                 \
  X(JpegToImage, int, (char* jpeg, int size, QzMat* destination))                                      \
  X(ReleaseHandle, int, (void** handle))                                                               \
  X(RotateImage, int, (QzMat* image, bool clockwise))                                                  \
  X(SaveImage, int, (QzMat image, const char* path))                                                   \
  X(SetEnableGpu, void, (bool enable))                                                                 \
  X(SetLoadOpenCV, int, (bool load))                                                                   \
  X(SetLogCallback, int, (DatafuseLogCallback callback, void* user))                                   \
  X(SetLogPath, void, (const char* folder, int level, bool console))                                   \
  X(SetParallelThread, void, (int threads))                                                            \
  X(SetSrcImage, int, (void* handle, QzMat depth, QzMat amplitude, QzMat colour))                      \
  X(W5DepthtoZ, int, (void* handle, QzMat source, QzMat* destination, REALTIME_W5ALGO_PARAMS params))

// The entry point bound by its caller at each call.
#define QZ_DATAFUSE_CALL_TIME_ENTRY_POINTS(X) \
  X(W5GetPointCloud, int, (void* handle, QzMat source, QzMat* destination, REALTIME_W5ALGO_PARAMS params))

#define QZ_DATAFUSE_ENTRY_POINTS(X)    \
  QZ_DATAFUSE_LOAD_TIME_ENTRY_POINTS(X) \
  QZ_DATAFUSE_CALL_TIME_ENTRY_POINTS(X)

#ifdef __cplusplus
namespace datafuse_signature {
// datafuse_signature::<name> is the function type of entry point <name>.
#define QZ_DATAFUSE_SIGNATURE(name, result, arguments) using name = result arguments;
QZ_DATAFUSE_ENTRY_POINTS(QZ_DATAFUSE_SIGNATURE)
#undef QZ_DATAFUSE_SIGNATURE
}  // namespace datafuse_signature
#endif
