// The point cloud of device type 4002 through the processing library.
#include "datafuse_api.h"
#include "gige_processing.h"

namespace SQAPI {

// Each flag in the returned W5Cloud records how far the call got: an unbound library or no depth
// returns before any call, and points is set only on a 0 answer.
GigeProcessing::W5Cloud GigeProcessing::W5GetPointCloud(bool have_depth, void* depth, int rows, int cols,
                                                        int distance_to_z, int attribute) {
  W5Cloud out;
  const auto entry = datafuse::BindW5GetPointCloud();
  out.bound = static_cast<bool>(entry);
  if (!out.bound || !have_depth) return out;
  const QzMat source{rows, cols, 2, 1, depth, 0};
  // The destination starts as a copy of the source header, so points is whatever data pointer the
  // library leaves there: the depth pointer itself if the call does not replace it.
  QzMat destination = source;
  out.called = true;
  out.code = entry(handle(), source, &destination, REALTIME_W5ALGO_PARAMS{distance_to_z, attribute});
  if (out.code == 0) out.points = static_cast<const float*>(destination.data);
  return out;
}

}  // namespace SQAPI
