#include <cmath>
#include <limits>

#include "palletscan/image_utils.h"

namespace {

// Below this the float parameter stops advancing before it reaches 1 (half the spacing of
// floats just under 1), and the trace would never end.
constexpr float kMinParameterStep = std::numeric_limits<float>::epsilon() / 4.f;

}  // namespace

std::vector<Eigen::Vector3f> computeBezierTrace(Eigen::Vector3f start, Eigen::Vector3f end, float step)
{
    const float distance = (end - start).norm();
    if (distance == 0.f)
        return {start};
    const float dt = step / distance;
    if (!(dt > kMinParameterStep))
        return {};

    // Control points above the start and below the end, so that the curve leaves and reaches
    // them along z.
    const float dz = std::fabs(end.z() - start.z()) / 3.f;
    const Eigen::Vector3f c0 = start;
    const Eigen::Vector3f c1(start.x(), start.y(), start.z() + dz);
    const Eigen::Vector3f c2(end.x(), end.y(), end.z() - dz);
    const Eigen::Vector3f c3 = end;

    std::vector<Eigen::Vector3f> trace;
    for (float t = 0.f; t <= 1.f; t += dt) {
        const double u = 1.f - t;
        const float b0 = static_cast<float>(std::pow(u, 3));
        const float b1 = static_cast<float>(3. * std::pow(u, 2) * t);
        const float b2 = static_cast<float>(3. * u * std::pow(static_cast<double>(t), 2));
        const float b3 = static_cast<float>(std::pow(static_cast<double>(t), 3));
        trace.push_back(b0 * c0 + b1 * c1 + b2 * c2 + b3 * c3);
    }
    return trace;
}
