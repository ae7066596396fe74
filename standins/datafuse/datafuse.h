// Entry points of the processing library stand-in (C linkage).
#ifndef DATAFUSE_STANDIN_H
#define DATAFUSE_STANDIN_H

#define DATAFUSE_API extern "C" __attribute__((visibility("default")))

typedef void (*DatafuseLogCallback)(const char* text, int level, void* user);

// No GPU exists here: the switch is kept, the answer is always false.
DATAFUSE_API void SetEnableGpu(bool enable);
DATAFUSE_API bool GetGpuEnable();
DATAFUSE_API int SetLoadOpenCV(bool load);
DATAFUSE_API void SetParallelThread(int threads);
DATAFUSE_API void SetLogPath(const char* folder, int level, bool console);
DATAFUSE_API int SetLogCallback(DatafuseLogCallback callback, void* user);
DATAFUSE_API const char* GetLibVersion();

#endif
