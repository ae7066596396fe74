// The camera's JSON texts read without a device: filter texts, the texts SQAPI::Config edits
// (intrinsics arrays, map and obstacle settings) and the calibration texts of the two-TOF model.
// The first byte picks the operation, the rest is the text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "calibration_data.h"
#include "config.h"
#include "filter_json.h"
#include "fuzz_support.h"

// The first byte modulo 8 chooses the case, with 6 and 7 both going to the calibration text; its
// bits 0x10 and 0x20 are passed as flags, and in case 5 its high nibble is the obstacle argument.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietLog();
  if (size < 1) return 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  // Kept for case 0, where a call that returns nonzero must leave text as it was.
  const std::string original = text;
  SQAPI::Config& config = SQAPI::Config::GetInstance();
  switch (data[0] % 8) {
    case 0: {
      std::string public_text;
      if (SQAPI::OperateFilterStringValue(text, "filter_func", public_text, (data[0] & 0x10) != 0,
                                          (data[0] & 0x20) != 0) != 0 &&
          text != original) {
        std::abort();  // a refused text stays as it was
      }
      break;
    }
    case 1: {
      int i = 0;
      float f = 0;
      // Each key is read as an int and as a float, reaching both overloads.
      for (const char* key : {"filter_level", "filter_module_level_1", "filter_amp", "filter_time"}) {
        SQAPI::GetFilterJsonValue(text, key, i);
        SQAPI::GetFilterJsonValue(text, key, f);
      }
      break;
    }
    case 2:
      SQAPI::SetFilterJsonValue(text, "filter_level", 3, (data[0] & 0x10) != 0);
      SQAPI::SetFilterJsonValue(text, "filter_amp", 2.5f, (data[0] & 0x10) != 0);
      break;
    case 3: {
      bool b = false;
      double d = 0;
      int64_t n = 0;
      SQAPI::findJsonValueByKey(text, "enable", &b, false);
      SQAPI::findJsonValueByKey(text, "value", &d, false);
      SQAPI::findJsonValueByKey(text, "count", &n, (data[0] & 0x10) != 0);
      break;
    }
    case 4: {
      // The slot past kMaxIntrValues holds a sentinel: if a read for any of the four keys writes
      // past the limit, the sentinel changes and the run aborts. A successful read must also
      // report a count from 0 to kMaxIntrValues.
      float values[SQAPI::Config::kMaxIntrValues + 1];
      values[SQAPI::Config::kMaxIntrValues] = 12345.0f;
      int count = 0;
      for (const char* key : {"TOF_Intr", "RGB_Intr", "RDtoRGB", "Intrs"}) {
        if (config.GetIntrJsonValue(text, key, values, count) == 0 &&
            (count < 0 || count > SQAPI::Config::kMaxIntrValues)) {
          std::abort();
        }
      }
      if (values[SQAPI::Config::kMaxIntrValues] != 12345.0f) std::abort();  // nothing past the 18
      break;
    }
    case 5:
      // The location edit is given "map_a" and the list "map_a#map_b#"; the obstacle value from
      // the high nibble runs from 0 to 15.
      config.ModifyLocationJsonFile(text, "map_a", "map_a#map_b#");
      config.ModifyObstacleJsonFile(text, data[0] >> 4);
      config.OnlyCheckJsonFile(text);
      break;
    default: {
      // Each destination with a guard element behind it.
      float tof[SQAPI::kIntrinsicsCount + 1], rgb[SQAPI::kIntrinsicsCount + 1];
      float rgb_extr[SQAPI::kExtrinsicsCount + 1], virtual_extr[SQAPI::kExtrinsicsCount + 1];
      float dist[SQAPI::kDistCoeffsCount + 1];
      float* guards[] = {&tof[SQAPI::kIntrinsicsCount], &rgb[SQAPI::kIntrinsicsCount],
                         &rgb_extr[SQAPI::kExtrinsicsCount], &virtual_extr[SQAPI::kExtrinsicsCount],
                         &dist[SQAPI::kDistCoeffsCount]};
      // -7 is only a marker: if ReadCalibrationText writes any guard element, it went past that
      // destination's count.
      for (float* g : guards) *g = -7.0f;
      SQAPI::ReadCalibrationText(text, {tof, rgb, rgb_extr, virtual_extr, dist});
      for (float* g : guards) {
        if (*g != -7.0f) std::abort();
      }
      break;
    }
  }
  return 0;
}
