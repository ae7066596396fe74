#pragma once

// Synthetic xyz frames for the locator tests: a ground plane and axis-aligned boxes, ray-cast
// through a pinhole camera. Frames come out as the locator's input expects them: CV_32FC3,
// (x, y, z) in mm in the camera frame, y growing downward, z ahead; a pixel without a
// measurement is (0, 0, 0), or NaN by option.

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <opencv2/core/mat.hpp>

namespace qzpl_test {

// An axis-aligned box in the pallet frame, mm.
struct Box {
    Eigen::Vector3f min;
    Eigen::Vector3f max;
};

// What the camera looks at. The boxes are placed in the pallet frame; the pallet is turned by
// yaw_deg about the vertical axis through pivot, then moved by shift. A positive yaw moves the
// face's +x end away from the camera (z grows along +x), the sign the locator reports.
struct Scene {
    bool ground = true;
    float ground_y = 500.f;  // the ground plane y = ground_y (not turned or moved)
    std::vector<Box> boxes;
    float yaw_deg = 0.f;
    Eigen::Vector3f pivot{0.f, 0.f, 2000.f};
    Eigen::Vector3f shift{0.f, 0.f, 0.f};
    // The rotation the locator applies to camera points (its installation rotation); the
    // frame is rendered so that this rotation brings it back to the scene's frame.
    Eigen::Matrix3f working_from_camera = Eigen::Matrix3f::Identity();

    Eigen::Matrix3f yawRotation() const
    {
        const float a = yaw_deg * static_cast<float>(M_PI / 180.0);
        Eigen::Matrix3f r;
        r << std::cos(a), 0.f, -std::sin(a), 0.f, 1.f, 0.f, std::sin(a), 0.f, std::cos(a);
        return r;
    }
    // A point of the pallet frame in the scene's (working) frame.
    Eigen::Vector3f toWorld(const Eigen::Vector3f& p) const { return yawRotation() * (p - pivot) + pivot + shift; }
};

// Pinhole intrinsics.
struct Camera {
    int width = 640;
    int height = 480;
    float fx = 525.f;
    float fy = 525.f;
    float cx = 319.5f;
    float cy = 239.5f;
};

// Sensor imperfections, reproducible by seed.
struct Imperfections {
    float noise_sigma_mm = 0.f;    // Gaussian noise along the ray
    float missing_fraction = 0.f;  // share of measured pixels dropped
    bool missing_as_nan = false;   // dropped pixels as NaN instead of 0
    unsigned seed = 1;
};

namespace scene_detail {

// Entry distance of the ray o + t d into the box, or +inf when it misses (t > 0 only).
inline float hitBox(const Eigen::Vector3f& o, const Eigen::Vector3f& d, const Box& b)
{
    float t0 = 0.f, t1 = std::numeric_limits<float>::infinity();
    for (int a = 0; a < 3; ++a) {
        if (std::fabs(d[a]) < 1e-12f) {
            if (o[a] < b.min[a] || o[a] > b.max[a])
                return std::numeric_limits<float>::infinity();
            continue;
        }
        float near = (b.min[a] - o[a]) / d[a], far = (b.max[a] - o[a]) / d[a];
        if (near > far)
            std::swap(near, far);
        t0 = std::max(t0, near);
        t1 = std::min(t1, far);
        if (t0 > t1)
            return std::numeric_limits<float>::infinity();
    }
    return t0 > 0.f ? t0 : std::numeric_limits<float>::infinity();
}

}  // namespace scene_detail

// Renders the scene as the camera at the origin sees it.
inline cv::Mat renderXyz(const Scene& scene, const Camera& camera = {}, const Imperfections& imperfections = {})
{
    cv::Mat xyz(camera.height, camera.width, CV_32FC3, cv::Scalar::all(0));
    if (camera.width <= 0 || camera.height <= 0)
        return xyz;
    const Eigen::Matrix3f yawInv = scene.yawRotation().transpose();
    // The camera (working-frame origin) in the pallet frame.
    const Eigen::Vector3f origin = yawInv * (-scene.pivot - scene.shift) + scene.pivot;
    std::mt19937 random(imperfections.seed);
    std::normal_distribution<float> noise(0.f, imperfections.noise_sigma_mm);
    std::uniform_real_distribution<float> uniform(0.f, 1.f);
    const float missing = imperfections.missing_as_nan ? std::numeric_limits<float>::quiet_NaN() : 0.f;
    for (int v = 0; v < camera.height; ++v) {
        cv::Vec3f* row = xyz.ptr<cv::Vec3f>(v);
        for (int u = 0; u < camera.width; ++u) {
            const Eigen::Vector3f rayCamera((u - camera.cx) / camera.fx, (v - camera.cy) / camera.fy, 1.f);
            const Eigen::Vector3f ray = scene.working_from_camera * rayCamera;
            float t = std::numeric_limits<float>::infinity();
            if (scene.ground && ray.y() > 1e-9f)
                t = scene.ground_y / ray.y();
            const Eigen::Vector3f rayLocal = yawInv * ray;
            for (const Box& box : scene.boxes)
                t = std::min(t, scene_detail::hitBox(origin, rayLocal, box));
            if (!std::isfinite(t))
                continue;
            if (imperfections.noise_sigma_mm > 0.f)
                t += noise(random) / rayCamera.norm();
            if (imperfections.missing_fraction > 0.f && uniform(random) < imperfections.missing_fraction) {
                row[u] = cv::Vec3f(missing, missing, missing);
                continue;
            }
            const Eigen::Vector3f p = rayCamera * t;
            row[u] = cv::Vec3f(p.x(), p.y(), p.z());
        }
    }
    return xyz;
}

// Shape of a leg pallet: legs standing on the ground with their front faces at face_z,
// optionally a deck board across their tops.
struct PalletShape {
    std::vector<float> leg_centres_x{-350.f, 0.f, 350.f};
    float leg_width = 100.f;
    float leg_height = 120.f;
    float depth = 150.f;  // of legs and deck, from the front face backward
    bool deck = true;
    float deck_thickness = 30.f;
    float ground_y = 500.f;
    float face_z = 2000.f;
};

// The scene of a pallet shape; the pivot is the front centre of the pallet at the ground.
inline Scene palletScene(const PalletShape& shape)
{
    Scene scene;
    scene.ground_y = shape.ground_y;
    scene.pivot = Eigen::Vector3f(0.f, shape.ground_y, shape.face_z);
    const float legTop = shape.ground_y - shape.leg_height;
    float left = std::numeric_limits<float>::infinity(), right = -left;
    for (const float x : shape.leg_centres_x) {
        const float half = shape.leg_width * 0.5f;
        scene.boxes.push_back({{x - half, legTop, shape.face_z}, {x + half, shape.ground_y, shape.face_z + shape.depth}});
        left = std::min(left, x - half);
        right = std::max(right, x + half);
    }
    if (shape.deck && !shape.leg_centres_x.empty())
        scene.boxes.push_back({{left, legTop - shape.deck_thickness, shape.face_z}, {right, legTop, shape.face_z + shape.depth}});
    return scene;
}

// Three legs 100 mm wide at x = -350, 0, 350, front face at z = 2000, ground at y = 500.
inline Scene threeLegScene(bool deck = true)
{
    PalletShape shape;
    shape.deck = deck;
    return palletScene(shape);
}

// The outer two legs of the three-leg scene.
inline Scene twoLegScene(bool deck = true)
{
    PalletShape shape;
    shape.leg_centres_x = {-350.f, 350.f};
    shape.deck = deck;
    return palletScene(shape);
}

// Four legs 80 mm wide at x = -450, -150, 150, 450.
inline Scene fourLegScene(bool deck = true)
{
    PalletShape shape;
    shape.leg_centres_x = {-450.f, -150.f, 150.f, 450.f};
    shape.leg_width = 80.f;
    shape.deck = deck;
    return palletScene(shape);
}

// A closed pallet face 1200 mm wide and 150 mm high with two pockets 250 mm wide and 100 mm
// high, centred at x = -300 and 300, open to the ground.
struct PocketShape {
    float face_width = 1200.f;
    float face_height = 150.f;
    std::vector<float> pocket_centres_x{-300.f, 300.f};
    float pocket_width = 250.f;
    float pocket_height = 100.f;
    float depth = 150.f;
    float ground_y = 500.f;
    float face_z = 2000.f;
};

inline Scene pocketFaceScene(const PocketShape& shape = {})
{
    Scene scene;
    scene.ground_y = shape.ground_y;
    scene.pivot = Eigen::Vector3f(0.f, shape.ground_y, shape.face_z);
    const float back = shape.face_z + shape.depth;
    const float top = shape.ground_y - shape.face_height;
    const float pocketTop = shape.ground_y - shape.pocket_height;
    // Above the pockets: one board across the face.
    scene.boxes.push_back({{-shape.face_width * 0.5f, top, shape.face_z}, {shape.face_width * 0.5f, pocketTop, back}});
    // Below it: the blocks between and beside the pockets.
    std::vector<float> edges{-shape.face_width * 0.5f};
    std::vector<float> centres = shape.pocket_centres_x;
    std::sort(centres.begin(), centres.end());
    for (const float c : centres) {
        edges.push_back(c - shape.pocket_width * 0.5f);
        edges.push_back(c + shape.pocket_width * 0.5f);
    }
    edges.push_back(shape.face_width * 0.5f);
    for (std::size_t i = 0; i + 1 < edges.size(); i += 2)
        if (edges[i + 1] > edges[i])
            scene.boxes.push_back({{edges[i], pocketTop, shape.face_z}, {edges[i + 1], shape.ground_y, back}});
    return scene;
}

}  // namespace qzpl_test
