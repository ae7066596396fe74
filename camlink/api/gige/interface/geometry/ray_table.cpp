/*
 * Builds the ray table by undoing lens distortion pixel by pixel. FillRayTable checks the
 * arguments, computes the focal lengths, the centre and their reciprocals once through CameraOf,
 * and picks a filler by distortion model: the rational inverter for 5 and 14, the fisheye inverter
 * for 15. Both fillers walk the image row by row, turn each pixel into its distorted normalised
 * point, invert the distortion and pass the result to Store, which writes three floats. Nothing is
 * allocated here, so rays must already hold 3 x width x height floats.
 */
#include "ray_table.h"

#include <algorithm>
#include <cmath>

namespace SQAPI {
namespace {

struct Camera {
  double fx, fy, cx, cy, ifx, ify;
};

// K is read row-major, so elements 0, 4, 2 and 5 are fx, fy, cx and cy.
Camera CameraOf(const QzIntrinsicParameters& p) {
  Camera c{p.K[0], p.K[4], p.K[2], p.K[5], 0, 0};
  c.ifx = 1.0 / c.fx;
  c.ify = 1.0 / c.fy;
  return c;
}

void Store(float* entry, double x, double y) {
  entry[0] = static_cast<float>(x);
  entry[1] = static_cast<float>(y);
  // The third value is the cosine of the angle between the ray (x, y, 1) and the optical axis. For
  // example, x = y = 0 gives 1, and x = 1, y = 0 gives 1/sqrt(2), about 0.707.
  entry[2] = static_cast<float>(1.0 / std::sqrt(x * x + 1.0 + y * y));
}

// Models 5 and 14: k1, k2, p1, p2, k3, k4, k5, k6, s1, s2, s3, s4.
void FillRational(float* rays, const QzIntrinsicParameters& p, const Camera& c) {
  double k[12] = {0};
  // Coefficients are copied in the order k1, k2, p1, p2, k3, k4, k5, k6, s1..s4. Model 5 copies at
  // most 5, so only k1, k2, p1, p2 and k3 take part. Any coefficient that is not supplied stays 0.
  const int count = std::min<int>(p.distortion_model == 5 ? 5 : 12, p.coefficient_count);
  for (int i = 0; i < count; ++i) k[i] = p.coefficients[i];
  const double p1 = k[2], p2 = k[3], s1 = k[8], s2 = k[9], s3 = k[10], s4 = k[11];
  float* entry = rays;
  for (int i = 0; i < p.height; ++i) {
    const double y0 = (i - c.cy) * c.ify;
    for (int j = 0; j < p.width; ++j, entry += 3) {
      const double x0 = (j - c.cx) * c.ifx;
      // error starts at 1.0 so that at least one round always runs.
      double x = x0, y = y0, error = 1.0;
      // Each round is a fixed-point step: the distorted point, minus the tangential and thin-prism
      // terms at the current estimate, is multiplied by the inverse radial factor at that
      // estimate.
      for (int round = 0; round < 20 && error >= 0.01; ++round) {
        double r2 = x * x + y * y;
        // The inverse radial factor is (1 + k4 r² + k5 r⁴ + k6 r⁶) / (1 + k1 r² + k2 r⁴ + k3 r⁶).
        // The 1e-10 keeps the denominator from being exactly zero.
        const double icdist = (1 + ((k[7] * r2 + k[6]) * r2 + k[5]) * r2) /
                              (1 + ((k[4] * r2 + k[1]) * r2 + k[0]) * r2 + 1e-10);
        const double delta_x = 2 * p1 * x * y + p2 * (r2 + 2 * x * x) + s1 * r2 + s2 * r2 * r2;
        const double delta_y = p1 * (r2 + 2 * y * y) + 2 * p2 * x * y + s3 * r2 + s4 * r2 * r2;
        x = (x0 - delta_x) * icdist;
        y = (y0 - delta_y) * icdist;
        // Reprojection of the estimate, in pixels.
        r2 = x * x + y * y;
        // The new estimate is distorted forward again and mapped back to pixels. ex and ey are its
        // offset from pixel (j, i), and that offset decides whether another round runs.
        const double ratio = (1 + ((k[4] * r2 + k[1]) * r2 + k[0]) * r2) /
                             (1 + ((k[7] * r2 + k[6]) * r2 + k[5]) * r2 + 1e-10);
        const double xd = x * ratio + 2 * p1 * x * y + p2 * (r2 + 2 * x * x) + s1 * r2 + s2 * r2 * r2;
        const double yd = y * ratio + p1 * (r2 + 2 * y * y) + 2 * p2 * x * y + s3 * r2 + s4 * r2 * r2;
        const double ex = xd * c.fx + c.cx - j;
        const double ey = yd * c.fy + c.cy - i;
        error = std::sqrt(ex * ex + ey * ey);
      }
      // An estimate more than 1 normalised unit away from the distorted point is discarded, and
      // the distorted point itself is stored.
      if (std::fabs(x - x0) > 1 || std::fabs(y - y0) > 1) {
        x = x0;
        y = y0;
      }
      Store(entry, x, y);
    }
  }
}

// Model 15: k1 to k4 of the angle polynomial.
void FillFisheye(float* rays, const QzIntrinsicParameters& p, const Camera& c) {
  // When fewer than 4 coefficients are supplied, the remaining ones stay 0.
  double k[4] = {0};
  const int count = std::min<int>(4, p.coefficient_count);
  for (int i = 0; i < count; ++i) k[i] = p.coefficients[i];
  constexpr double kHalfPi = 1.57079632679489661923;
  float* entry = rays;
  for (int i = 0; i < p.height; ++i) {
    const double y0 = (i - c.cy) * c.ify;
    for (int j = 0; j < p.width; ++j, entry += 3) {
      const double x0 = (j - c.cx) * c.ifx;
      // The radius on the normalised plane is taken as the distorted angle. The clamp at pi/2
      // keeps the later tan within its range.
      const double theta_d = std::min(std::max(std::sqrt(x0 * x0 + y0 * y0), -kHalfPi), kHalfPi);
      double scale = 1.0;
      // At the principal point the radius is near 0, so scale stays 1 and there is no division by
      // theta_d.
      if (theta_d > 1e-8) {
        double theta = theta_d;
        // Newton's method on θ(1 + k1θ² + k2θ⁴ + k3θ⁶ + k4θ⁸) − θd, whose derivative is the
        // denominator. It runs at most 10 steps. With all k zero, the first step gives θ = θd and
        // the second step is 0.
        for (int step_count = 0; step_count < 10; ++step_count) {
          const double q = theta * theta;
          const double q2 = q * q;
          const double step = (theta * (1 + k[0] * q + k[1] * q2 + k[2] * q2 * q + k[3] * q2 * q2) - theta_d) /
                              (1 + 3 * k[0] * q + 5 * k[1] * q2 + 7 * k[2] * q2 * q + 9 * k[3] * q2 * q2);
          theta -= step;
          if (std::fabs(step) < 1e-8) break;
        }
        // The undistorted radius is tan θ, and scaling both coordinates keeps the direction. For
        // example, θd = 0.5 with zero coefficients gives scale = tan(0.5)/0.5 ≈ 1.093.
        scale = std::tan(theta) / theta_d;
      }
      Store(entry, scale * x0, scale * y0);
    }
  }
}

}  // namespace

RayTableFill FillRayTable(float* rays, const QzIntrinsicParameters& p) {
  // Nothing is written to rays when any of these checks fails.
  if (!rays || !p.coefficients || p.width < 1 || p.height < 1) return RayTableFill::kInvalidArguments;
  const Camera c = CameraOf(p);
  switch (p.distortion_model) {
    case 5:
    case 14:
      FillRational(rays, p, c);
      return RayTableFill::kFilled;
    case 15:
      FillFisheye(rays, p, c);
      return RayTableFill::kFilled;
    default:
      return RayTableFill::kUnsupportedModel;
  }
}

}  // namespace SQAPI
