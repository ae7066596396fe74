// The feature-id sets that steer the feature setter: which ids are written without the equal-value
// short cut, saved after the write, not read back, not cached, and which writes refresh the stream
// rings, the image sizes or the calibration.
#pragma once

namespace SQAPI {

enum class FeatureSet {
  kAlwaysWritten,
  kSaved,
  kNotReadBack,
  kNotCached,
  kStreamEnable,
  kImageSizeReread,
  kCalibrationReread,
};

bool InFeatureSet(FeatureSet set, int feature_id);

}  // namespace SQAPI
