// Entry points of the processing-library stand-in (C linkage). Records and signatures are Camlink's
// (datafuse_types.h); signature_check.cpp ties each definition to its signature at compile time.
#ifndef DATAFUSE_STANDIN_H
#define DATAFUSE_STANDIN_H

#include "datafuse_types.h"

#define DATAFUSE_API extern "C" __attribute__((visibility("default")))

// Per frame: the handle keeps the source images; each step works on them; GetDstImage hands out
// library-owned results, valid until the second GetDstImage after it.
DATAFUSE_API int ApplyConvertColor(void* handle, int code);
DATAFUSE_API int ApplyDepthToZ(void* handle, int offset, int min_depth, int max_depth);
DATAFUSE_API int ApplyFilter(void* handle, const char* filter_json, bool flag);
DATAFUSE_API int ApplyRgbD(void* handle);
DATAFUSE_API int ApplyRgbDSparse(void* handle);
DATAFUSE_API int ApplyRgbtoD(void* handle);
DATAFUSE_API int ApplyRoiAndBinning(void* handle, IMAGE_SELECT select);
DATAFUSE_API int ApplyUndistort(void* handle, IMAGE_SELECT select);
DATAFUSE_API int GetDstImage(void* handle, QzMat* depth, QzMat* amplitude, QzMat* colour);
DATAFUSE_API int SetSrcImage(void* handle, QzMat depth, QzMat amplitude, QzMat colour);
DATAFUSE_API int W5DepthtoZ(void* handle, QzMat source, QzMat* destination, REALTIME_W5ALGO_PARAMS params);
DATAFUSE_API int W5GetPointCloud(void* handle, QzMat source, QzMat* destination, REALTIME_W5ALGO_PARAMS params);

// Set-up: the Init calls create the handle when *handle is null and update it otherwise.
DATAFUSE_API int InitIntriFromJsonString(void** handle, const char* calib_json, int tof_width, int tof_height,
                                         int rgb_width, int rgb_height);
DATAFUSE_API int InitRgbIntriMat(void** handle, QzMat camera, QzMat distortion, QzMat rotation, QzMat translation,
                                 int width, int height);
DATAFUSE_API int InitRgbIntriMatWithdistortModel(void** handle, QzMat camera, QzMat distortion, QzMat rotation,
                                                 QzMat translation, int width, int height, int model);
DATAFUSE_API int InitRoiAndBinning(void** handle, IMAGE_SELECT select, float scale, float binning, int x0, int y0,
                                   int x1, int y1);
DATAFUSE_API int InitW5Params_JsonString(void** handle, const char* calib2, const char* calib1,
                                         INIT_W5ALGO_PARAMS params);
DATAFUSE_API int InitTofIntriMat(void** handle, QzMat camera, QzMat distortion, int width, int height);
DATAFUSE_API int InitTofIntriMatWithdistortModel(void** handle, QzMat camera, QzMat distortion, int width, int height,
                                                 int model);
DATAFUSE_API int ReleaseHandle(void** handle);

// Geometry after the steps that the flags name (1 ROI and binning, 2 undistortion, 4 depth registered
// to the 2-D image, 8 the 2-D image registered to the depth image).
DATAFUSE_API int GetImageSize(void* handle, IMAGE_SELECT select, int* width, int* height, int flags);
DATAFUSE_API int GetIntrinsic(void* handle, IMAGE_SELECT select, QzMat* camera, QzMat* distortion, int flags);
DATAFUSE_API int GetIntrinsicGeneric(void* handle, IMAGE_SELECT select, QzMat* camera, QzMat* distortion, int* model,
                                     int flags);
DATAFUSE_API int GetExtrinsic(void* handle, QzMat* rotation, QzMat* translation, int flags);
DATAFUSE_API int GetExtrinsicParameters(void* handle, double* rotation, double* translation, int flags);

// Image utilities on caller-owned records.
DATAFUSE_API int JpegToImage(char* jpeg, int size, QzMat* destination);
DATAFUSE_API int RotateImage(QzMat* image, bool clockwise);
DATAFUSE_API int SaveImage(QzMat image, const char* path);

// Process-wide switches and the log. No GPU exists here: the switch is kept, the answer is false.
DATAFUSE_API void SetEnableGpu(bool enable);
DATAFUSE_API bool GetGpuEnable();
DATAFUSE_API int SetLoadOpenCV(bool load);
DATAFUSE_API void SetParallelThread(int threads);
DATAFUSE_API void SetLogPath(const char* folder, int level, bool console);
DATAFUSE_API int SetLogCallback(DatafuseLogCallback callback, void* user);
DATAFUSE_API const char* GetLibVersion();

#endif
