/*
 * Estimates the hand-eye transform X from two pose lists, P and Q, taken at the same stations.
 * Each pair of stations k < j gives one relative motion A from P and one B from Q, and all the
 * pairs go to sovleAXequalXB. Fewer than 3 poses in P, or fewer poses in Q than in P, return the
 * identity without solving.
 */
#include "brevane/hand_eye.h"

#include <cstdio>
#include <iostream>

#include "hand_eye_math.h"

namespace brevane {

Eigen::Affine3f calibrateHandEye(std::vector<Eigen::Affine3f>& P, std::vector<Eigen::Affine3f>& Q,
                                 HandEyeType type)
{
    const int n = static_cast<int>(P.size());
    if (n < 3) {
        std::printf("At lease 3 point-pairs.\n");
        return Eigen::Affine3f::Identity();
    }
    // Q is read at every position of P.
    if (Q.size() < P.size()) {
        std::printf("Q holds %d poses, fewer than the %d of P.\n", static_cast<int>(Q.size()), n);
        return Eigen::Affine3f::Identity();
    }
    std::printf("Start to calibrate with %d point-pairs.\n", n);

    std::vector<Eigen::Affine3f> A, B;
    // Each unordered pair is taken once, so n poses give n(n - 1) / 2 pairs; for example, 4 poses
    // give 6.
    for (int k = 0; k < n - 1; ++k) {
        for (int j = k + 1; j < n; ++j) {
            const Eigen::Affine3f& pk = P[static_cast<std::size_t>(k)];
            const Eigen::Affine3f& pj = P[static_cast<std::size_t>(j)];
            const Eigen::Affine3f b = Q[static_cast<std::size_t>(j)] * detail::affineInverse(Q[static_cast<std::size_t>(k)]);
            // B is the same for both types and only A differs: Pj Pk^-1 for EyeToHand and Pj^-1 Pk
            // for EyeInHand. A type of neither value adds no pair.
            if (type == EyeToHand) {
                A.push_back(pj * detail::affineInverse(pk));
                B.push_back(b);
            } else if (type == EyeInHand) {
                A.push_back(detail::affineInverse(pj) * pk);
                B.push_back(b);
                std::cout << '\n' << k + 1 << " - " << '\n'
                          << "A: " << A.back().matrix() << '\n'
                          << "B: " << B.back().matrix() << '\n';
                std::cout.flush();
            }
        }
    }
    std::printf("Size of A & B Matrix: %d\n", static_cast<int>(A.size()));
    return sovleAXequalXB(A, B);
}

}  // namespace brevane
