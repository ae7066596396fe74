// The four-leg search: four leg candidates on one straight line with three openings of
// plausible width, the outer two nearly equal; the pose lies between the two inner legs. It
// runs while the search tree is still being built, so it touches neither the tree nor cloud_.

#include "palletscan/point_set_locator.h"

#include <cmath>
#include <iostream>
#include <vector>

#include "elapsed_ms.h"
#include "leg_geometry.h"
#include "log.h"
#include "save_cloud_pcd.h"

namespace {

// Narrowest opening between neighbouring legs, mm.
constexpr float kMinOpening = 120.f;
// Largest bend between neighbouring leg-to-leg segments, degrees.
constexpr float kMaxBendDeg = 6.6f;

}  // namespace

int PointSetLocator::searchQuadLegs(const std::vector<Eigen::Vector4f>& legs, CloudPtr& view)
{
    const int n = static_cast<int>(legs.size());
    if (n < 4)
        return -2;
    if (log_level_ != 0)
        std::cout << "  Index\t| Hole 1 | Hole 2 | Hole 3 | Diff13\n";

    const auto position = [&](int i) { return Eigen::Vector3f(legs[i].head<3>()); };
    const auto opening = [&](float d) { return d >= kMinOpening && d <= max_hole_; };
    struct Quad {
        int i, j, k, l;
    };
    std::vector<Quad> found;
    for (int i = 0; i < n; ++i) {
        // Set by an accepted quadruple, cleared by a later one of this i that passes the
        // openings but not the rest; set when the k of a pair run out, it ends this i.
        bool accepted = false;
        for (int j = i + 1; j < n; ++j) {
            for (int k = j + 1; k < n; ++k) {
                for (int l = k + 1; l < n; ++l) {
                    const float d1 = legs[j].x() - legs[i].x();
                    const float d2 = legs[k].x() - legs[j].x();
                    const float d3 = legs[l].x() - legs[k].x();
                    if (!opening(d1) || !opening(d2) || !opening(d3))
                        continue;
                    const Eigen::Vector3f u1 = qzpl::unitOrRaw(position(j) - position(i));
                    const Eigen::Vector3f u2 = qzpl::unitOrRaw(position(k) - position(j));
                    const Eigen::Vector3f u3 = qzpl::unitOrRaw(position(l) - position(k));
                    const float a1 = qzpl::bendDeg(u1, u2), a2 = qzpl::bendDeg(u2, u3);
                    if (log_level_ != 0)
                        std::cout << "<" << i << " " << j << " " << k << "> " << d1 << ", " << d2 << ", " << d3
                                  << ", " << (d1 - d3) << "; " << a1 << ", " << a2 << "\n";
                    if (max_hole_diff_ > std::fabs(d1 - d3) && kMaxBendDeg > std::fabs(a1) &&
                        kMaxBendDeg > std::fabs(a2)) {
                        found.push_back({i, j, k, l});
                        accepted = true;
                        break;
                    }
                    accepted = false;
                }
            }
            if (accepted)
                break;
        }
    }
    if (log_level_ != 0)
        std::cout << "  possible legs: " << found.size() << "\n";
    if (found.empty()) {
        if (log_level_ != 0) {
            qzpl::saveCloudPcd("seg_.pcd", *view);
            qzpl::saveCloudPcd("filtered.pcd", *cloud_);
        }
        qzpl::log(qzpl::kWarning, "[No Candidata] Cannot found 4 good legs");
        return -2;
    }

    const Quad& q = found.front();
    const Eigen::Vector4f L[4] = {legs[q.i], legs[q.j], legs[q.k], legs[q.l]};
    for (int m = 0; m < 4; ++m)
        std::cout << "Leg: " << m << " =" << L[m] << "\n";
    Pallet_Pose pose = pose_;
    pose.leg_num = 4;
    pose.x = (L[1].x() + L[2].x()) / 2;
    pose.z = (L[1].z() + L[2].z()) / 2;
    pose.height = static_cast<float>(ground_y_) - 100.f;
    for (int m = 0; m < 4; ++m)
        for (int a = 0; a < 3; ++a)
            pose.legs[m][a] = L[m][a];
    pose.yaw = std::atan((L[3].z() - L[0].z()) / (L[3].x() - L[0].x())) * qzpl::kRadToDeg;
    pose_ = pose;
    // The segment from the first to the last leg goes into cloud_ in detect, after the tree
    // thread has been joined: that thread may still be reading cloud_ here.
    if (log_level_ > 0)
        qzpl::log(qzpl::kWarning, " >> x, z: ", pose_.x, ", ", pose_.z);
    qzpl::log(qzpl::kInfo, "  Time(ms): ", checkpoint1_ms_, ", ", checkpoint2_ms_, ", ", checkpoint3_ms_,
              ". Total:", qzpl::elapsedMs(start_time_));
    return 0;
}
