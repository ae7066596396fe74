/* Camlink quick start: version, log set-up, the result codes and feature names the SDK knows,
 * and the cameras a search finds. */
#include <stdio.h>

#include "qz_camera_api.h"

int main(int argc, char** argv) {
  const char* log_folder = argc > 1 ? argv[1] : "./log/";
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
  return 0;
}
