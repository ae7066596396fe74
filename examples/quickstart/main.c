/* Camlink quick start: version, log set-up, the result codes and feature names the SDK knows, the
 * cameras a search finds, and streaming from the first camera of each family: 100 frames (or as many
 * as come in the given seconds) through the frame callback, with frames lost (gaps in the depth frame
 * id, main family) and the camera's depth frame rate; then, with the callback unregistered, one frame
 * fetched with QZ_CMD_GET_NEW_FRAME and its points saved as a PLY file (the second family's beside
 * it, "_vr" before ".ply").
 *
 *   camlink_quickstart [log folder [seconds [ply file]]]
 *
 * The exit status is 0 when every step worked and frames arrived, 1 otherwise. */
#define _POSIX_C_SOURCE 200809L
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "qz_camera_api.h"
#include "qz_camera_features.h"

/* Written by the frame callback on the SDK's sync-frame thread, read by main. */
static atomic_int frames_received;
static atomic_uint frames_lost;
static atomic_uint last_depth_id;
/* The second family's extension record holds no frame ids. */
static atomic_int count_lost;

/* The frame's images may be read here, while the callback runs: the SDK fetches the next frame only
 * after it returns. */
static void on_frame(FrameInfo* frame, void* user) {
  (void)user;
  const int n = atomic_fetch_add(&frames_received, 1);
  if (!atomic_load(&count_lost)) return;
  const unsigned id = frame->ext_info ? frame->ext_info->depth_frame_id : 0;
  const unsigned last = atomic_exchange(&last_depth_id, id);
  if (n > 0 && id > last + 1) atomic_fetch_add(&frames_lost, id - last - 1);
}

/* The vertex count of a PLY header, or -1. */
static long ply_vertices(const char* path) {
  FILE* f = fopen(path, "r");
  if (!f) return -1;
  char line[128];
  long count = -1;
  while (fgets(line, sizeof line, f)) {
    if (strncmp(line, "element vertex ", 15) == 0) count = strtol(line + 15, NULL, 10);
    if (strncmp(line, "end_header", 10) == 0) break;
  }
  fclose(f);
  return count;
}

/* Opens the first camera of the list of one family (second: device type 5001), streams it and saves
 * a frame's points. */
static int stream_first_camera(const QzDeviceInfo* list, int n, int second, int seconds, const char* ply) {
  int index = 0;
  while (index < n && (list[index].device_type == 5001) != second) ++index;
  if (index == n) {
    printf("\nNo %s camera found: nothing to stream.\n", second ? "second-family" : "main-family");
    return 1;
  }
  atomic_store(&frames_received, 0);
  atomic_store(&frames_lost, 0);
  atomic_store(&last_depth_id, 0);
  atomic_store(&count_lost, !second);
  char param[16];
  snprintf(param, sizeof param, "%d", index);
  SqHandle handle = 0;
  QzDeviceInfo info;
  QZ_STATE st = SqOpenDevice(0, param, &handle, &info);
  printf("\nSqOpenDevice(%s): %d%s\n", param, (int)st, SqGetErrorStateString(st));
  if (st != QZ_SUCCESS && st != QZ_W_LOAD_DATAFUSELIB_ERROR) return 1;
  printf("Camera: type %d  %.32s  serial %.32s  %.32s\n", info.device_type, info.ip, info.serial_number,
         info.device_name);

  int failed = 0;
  if (second) {
    /* Free run: the SDK triggers the camera. */
    st = SqSetIntValue(handle, QZ_INT_TRIGGER_MODE, 0);
    printf("SqSetIntValue(QZ_INT_TRIGGER_MODE, 0): %d%s\n", (int)st, SqGetErrorStateString(st));
    failed |= st != QZ_SUCCESS;
  }
  st = SqRegisterFrameCallback(handle, on_frame, NULL);
  printf("SqRegisterFrameCallback: %d%s\n", (int)st, SqGetErrorStateString(st));
  failed |= st != QZ_SUCCESS;
  st = SqStartStream(handle);
  printf("SqStartStream: %d%s\n", (int)st, SqGetErrorStateString(st));
  failed |= st != QZ_SUCCESS;
  /* 100 frames through the callback, or as many as come in the given seconds. */
  const struct timespec tick = {0, 10 * 1000 * 1000};
  for (int waited = 0; waited < seconds * 100 && atomic_load(&frames_received) < 100; ++waited) nanosleep(&tick, NULL);
  QzFloatValueInfo rate;
  memset(&rate, 0, sizeof rate);
  const QZ_STATE rate_st = SqGetFloatValue(handle, QZ_FLOAT_3D_DEPTH_FPS, &rate);
  /* Once it returns, no callback runs any more and this thread may fetch frames itself. */
  st = SqUnregisterFrameCallback(handle);
  printf("SqUnregisterFrameCallback: %d%s\n", (int)st, SqGetErrorStateString(st));
  failed |= st != QZ_SUCCESS;
  const int received = atomic_load(&frames_received);
  printf("Frames received: %d\n", received);
  if (!second) printf("Frames lost: %u\n", atomic_load(&frames_lost));
  printf("Depth frame rate (2004): %.1f fps (%d%s)\n", rate.cur_value, (int)rate_st, SqGetErrorStateString(rate_st));
  if (received == 0) {
    printf("No frame reached the frame callback: streaming does not work.\n");
    failed = 1;
  }
  /* A frame fetched on this thread: its points are saved before the next fetch replaces them. */
  st = SqSetCmd(handle, QZ_CMD_GET_NEW_FRAME);
  printf("SqSetCmd(QZ_CMD_GET_NEW_FRAME): %d%s\n", (int)st, SqGetErrorStateString(st));
  failed |= st != QZ_SUCCESS && st != QZ_E_LOAD_DATAFUSELIB_ERROR;
  st = SqSaveXYZ(handle, ply);
  printf("SqSaveXYZ(%s): %d%s\n", ply, (int)st, SqGetErrorStateString(st));
  if (st == QZ_SUCCESS) {
    printf("Points saved: %ld\n", ply_vertices(ply));
  } else {
    failed = 1;
  }
  st = SqStopStream(handle);
  printf("SqStopStream: %d%s\n", (int)st, SqGetErrorStateString(st));
  SqCloseDevice(handle);
  return failed;
}

int main(int argc, char** argv) {
  const char* log_folder = argc > 1 ? argv[1] : "./log/";
  const int seconds = argc > 2 ? atoi(argv[2]) : 10;
  const char* ply = argc > 3 ? argv[3] : "quickstart.ply";
  printf("Camlink API version: %s\n", SqGetApiVersion());

  QZ_STATE st = SqSetInfoOutput(1, false, log_folder, 0);
  printf("SqSetInfoOutput(%s): %d%s\n", log_folder, (int)st, SqGetErrorStateString(st));
  SqLog("quick start");

  printf("\nResult codes:\n");
  for (int code = -29; code <= 25; ++code) {
    const char* text = SqGetErrorStateString(code);
    if (text[1] != 'U') printf("  %4d%s\n", code, text);
  }

  printf("\nFeatures:\n");
  static const int ranges[][2] = {{100, 108}, {1000, 1999}, {2000, 2999}, {3000, 3999},
                                  {4000, 4999}, {5000, 5999}, {6000, 6999}};
  int count = 0;
  for (size_t r = 0; r < sizeof ranges / sizeof ranges[0]; ++r) {
    for (int id = ranges[r][0]; id <= ranges[r][1]; ++id) {
      const char* name = GetFeatureString(id);
      if (name[0] < '0' || name[0] > '9') {
        printf("  %5d %s\n", id, name);
        ++count;
      }
    }
  }
  printf("%d named features\n", count);

  QzDeviceInfo* list = NULL;
  int n = 0;
  st = SqGetDeviceList(&list, &n);
  printf("\nSqGetDeviceList: %d%s, %d camera(s)\n", (int)st, SqGetErrorStateString(st), n);
  for (int i = 0; i < n; ++i) {
    printf("  [%d] type %d  %.32s  serial %.32s  mac %.32s  %.32s\n", i, list[i].device_type, list[i].ip,
           list[i].serial_number, list[i].mac, list[i].device_name);
  }
  const int time = seconds > 0 ? seconds : 10;
  int failed = stream_first_camera(list, n, 0, time, ply);
  /* The second family's cloud goes beside the first: name_vr.ply. */
  char second_ply[512];
  const size_t length = strlen(ply);
  const int has_ext = length > 4 && strcmp(ply + length - 4, ".ply") == 0;
  snprintf(second_ply, sizeof second_ply, "%.*s_vr.ply", (int)(has_ext ? length - 4 : length), ply);
  failed |= stream_first_camera(list, n, 1, time, second_ply);
  return failed;
}
