#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <nlohmann/json.hpp>
#include <opencv2/core/mat.hpp>

#include "palletscan/export.h"
#include "palletscan/qzpl_api.h"

namespace algo {

// A pose in the plane: position and heading (radians).
template <typename T>
struct orientedpoint {
    T x;
    T y;
    T theta;
};

}  // namespace algo

// One row of the parameter table: a JSON key and the member of its locator that holds it.
struct ParamEntry {
    std::string name;
    void* value;  // int*, float* or std::string* by type
    int type;     // 0 int32, 1 float, 2 string
    int level;    // 0, 1 or 2
};

// The pallet locator: parameters, installation pose of the camera, working images of the last
// frame, and the pose, status and result images of the last detection. The detection itself is
// the derived class's run().
class QZPL_EXPORT PalletLocator {
public:
    // The pose of one pallet in the working frame.
    struct Pallet_Pose {
        float x = 0.f;       // lateral, mm
        float z = 0.f;       // distance ahead, mm
        float yaw = 0.f;     // degrees
        float height = 0.f;  // height coordinate, mm
        float roll = 0.f;    // degrees
        int leg_num = 3;
        float legs[4][3] = {};  // leg points (x, y, z), mm
    };

    PalletLocator();
    PalletLocator(const PalletLocator& other);
    PalletLocator(PalletLocator&& other);
    PalletLocator& operator=(const PalletLocator&) = delete;
    PalletLocator& operator=(PalletLocator&&) = delete;
    ~PalletLocator();

    virtual void run() = 0;

    int getAlgResult() const;
    int getGroundY() const;
    int getOrientation() const;
    Eigen::Vector3f getEulers() const;
    Eigen::Vector3f getTranslation();
    Eigen::Matrix3f getInstallRot();
    Eigen::Matrix3f getRotateMatrix() const;
    Eigen::Affine3f getHomoMatrix() const;
    Pallet_Pose getPalletPose() const;
    algo::orientedpoint<float> getPoseInForklift() const;
    QzPalletPose getApiPose() const;
    cv::Mat getXyzCopy();
    cv::Mat getInputCloud();
    cv::Mat getResult2D();
    cv::Mat getResultLocal();
    const char* getVersion();
    const char* getFullVersion();

    void setDebugLevel(int level);
    void setGroundY(int y);
    void setInstallOrientation(int orientation);
    void setPitch(float degrees);
    void setRotateMatrix(float x, float y, float z);
    void setRotateMatrix(const Eigen::Matrix3f& rotation);
    void setTransVector(int x, int y, int z);

    // Input preparation: the working xyz image, its turned and rotated copy and the first
    // result image.
    void setInput(const cv::Mat& xyz);
    // Estimates ground_y from the prepared frame; nothing in the library calls it.
    void computeGround();

    // Parameters as JSON.
    void updatePara(const char* text);
    nlohmann::ordered_json getParamObj();
    nlohmann::ordered_json getFullParamObj();
    char* getParamStr();
    std::string exportDefaultSettings();
    int dumpExternalPara(const std::string& path);

    // Frame index, shared by all locators of the process (atomic: locators may run on
    // several threads at once).
    static std::atomic<unsigned int> total_idx_;

protected:
    // Archive slots used, shared by all locators of the process.
    static std::atomic<unsigned int> save_idx_;

    // Draws the outcome of the last detection on result_2d_.
    void generateResultImage();

    int ground_y_ = -100;
    float euler_x_ = 0.f;
    float euler_z_ = 0.f;
    float euler_y_ = 0.f;
    int orientation_ = 0;
    float trans_[3] = {0.f, 0.f, 0.f};
    int cutting_height_ = 55;
    int min_hole_ = 220;
    int max_hole_ = 700;
    int min_leg_ = 45;
    int max_leg_ = 170;
    int min_z_ = 1200;
    int max_z_ = 3200;
    int min_x_ = -980;
    int max_x_ = 980;
    int thickness_ = 15;
    int space_dist_ = 25;
    int bar_percent_ = 98;
    int two_leg_ = 0;
    int leg_dist_min_ = 500;
    int leg_dist_max_ = 1600;
    int max_legwidth_diff_ = 50;
    int scan_step_ = 2;
    int denoise_search_radius_ = 25;
    int denoise_min_pts_ = 20;
    int bar_check_dist_ = 100;
    int bar_search_y_ = 12;
    int locate_hole_ = 0;
    int max_hole_diff_ = 91;
    int search_height_ = 256;
    std::string x_client_ = "none";  // as given; inside file names only as qzpl::safeClientName()
    std::vector<ParamEntry> param_table_;
    nlohmann::ordered_json default_params_;
    cv::Mat xyz_;
    cv::Mat xyz_trans_;
    cv::Mat result_2d_;
    cv::Mat result_local_;
    int last_status_ = 0;
    cv::Mat last_xyz_;
    cv::Mat last_result_;
    Pallet_Pose last_pose_;
    int fail_count_ = 0;
    int width_ = 640;
    int height_ = 480;
    int log_level_ = 0;
    int status_ = -100;
    int quad_ = 0;
    int scan_range_ = 50;
    Pallet_Pose pose_;
    std::vector<Pallet_Pose> candidates_;
    std::chrono::steady_clock::time_point start_time_ = std::chrono::steady_clock::now();
    char param_str_[1024] = {};
    cv::Mat front_image_;

private:
    // The parameter table of this object, rows pointing at its own members.
    std::vector<ParamEntry> makeParamTable();
    // Copies (const&) or moves (&&) every member except the parameter table.
    template <typename Other>
    void takeMembers(Other&& other);
    // Applies one table row's JSON value; a JSON type error passes to the caller.
    void applyParam(const ParamEntry& row, const nlohmann::json& value);
    // Reads "default_settings.json" over the defaults document.
    void loadDefaultSettings();

protected:
    // Buffers of the working size for xyz_trans_, result_2d_, last_xyz_ and last_result_, made
    // and touched when the locator is made, so that its first frames do not pay for fresh
    // memory; each is handed over (and this one emptied) the first time its image needs one.
    // Neither copied nor moved with the locator.
    cv::Mat spare_xyz_trans_;
    cv::Mat spare_result_2d_;
    cv::Mat spare_last_xyz_;
    cv::Mat spare_last_result_;
};
