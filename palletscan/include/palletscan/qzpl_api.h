#pragma once

// Flat interface of the pallet locator: create a locator, give it parameters (JSON) and one
// xyz frame, locate, read the result, destroy it. A locator is used by one thread at a time,
// and all locators of a process are driven from one thread (they share process-wide counters).

#include <stdint.h>

#include "palletscan/export.h"

#ifdef __cplusplus
extern "C" {
#endif

// Opaque locator handle.
typedef void* QzplHandle;

// Result of one detection (32,784 bytes). The same layout is the pallet result block that a
// camera running the pallet locator on board sends with each frame.
typedef struct QzPalletPose {
    int32_t status;          // 0 found, negative: not found
    float x;                 // vehicle frame, mm
    float y;                 // vehicle frame, mm
    float yaw;               // degrees
    int32_t height;          // mm
    int32_t leg_span;        // mm between the first and the last leg used
    int32_t leg_num;         // legs used
    int32_t roll_mdeg;       // thousandths of a degree (0 from QZPL_LocatePallet)
    uint8_t reserved[100];   // always 0
    int32_t image_width;     // small result image, 0 when none
    int32_t image_height;
    int32_t image_channels;  // 3 (BGR)
    uint8_t image_data[32640];  // rows top to bottom, no padding; unused bytes 0
} QzPalletPose;

// View of the full result image; the pixels belong to the locator and stay valid until the
// next QZPL_SetInputCloud, QZPL_LocatePallet or QZPL_DestroyLocator on that handle.
typedef struct QzPalletImage {
    int32_t reserved;  // 0
    int32_t width;
    int32_t height;
    uint8_t channels;  // 3 (8-bit BGR)
    const uint8_t* data;  // rows contiguous, width * 3 bytes each
} QzPalletImage;

// A new locator with its defaults, "default_settings.json" and "/pallet_settings.json"
// applied; null only when it could not be made.
QZPL_EXPORT QzplHandle QZPL_CreateLocator(void);

// Applies a JSON parameter text, or runs the command of its "extern_cmd" key. The second
// argument is not used.
QZPL_EXPORT void QZPL_SetParameters(const char* json, void* unused, QzplHandle handle);

// Hands over one frame of width x height (x, y, z) float triples in mm, rows contiguous. A
// 640 x 480 frame is not copied: the buffer must stay valid and unchanged until the next
// QZPL_SetInputCloud or QZPL_DestroyLocator on that handle.
QZPL_EXPORT void QZPL_SetInputCloud(const float* xyz, int width, int height, QzplHandle handle);

// Runs one detection and fills *pose. Returns the status (0 found, negative otherwise; also
// -1 for a null or unknown handle or pose, or a failure inside the locator).
QZPL_EXPORT int32_t QZPL_LocatePallet(QzPalletPose* pose, QzplHandle handle);

// Describes the full result image. Returns 0, or -1 for a null or unknown handle or image.
QZPL_EXPORT int32_t QZPL_GetResult2D(QzPalletImage* image, QzplHandle handle);

// Stores in *json the current parameters as JSON text; the text belongs to the locator and
// stays valid until the next QZPL_GetParameters or QZPL_DestroyLocator on that handle.
QZPL_EXPORT void QZPL_GetParameters(char** json, QzplHandle handle);

// "0.6.2_@Dec  4 2023"; the handle is not read.
QZPL_EXPORT const char* QZPL_GetVersion(QzplHandle handle);

// Destroys the locator and sets *handle to null.
QZPL_EXPORT void QZPL_DestroyLocator(QzplHandle* handle);

// Do nothing.
QZPL_EXPORT void QZPL_SetInputImage(const void* image, int width, int height, QzplHandle handle);
QZPL_EXPORT void QZPL_SetLogProc(void* proc, QzplHandle handle);

#ifdef __cplusplus
}  // extern "C"
#endif
