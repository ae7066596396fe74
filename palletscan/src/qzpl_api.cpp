// The exported flat interface: each function checks its arguments, looks its locator up and
// calls one locator operation; no exception leaves it.

#include "palletscan/qzpl_api.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <new>

#include "api_pose.h"
#include "boundary_guard.h"
#include "brevane/image_cloud.h"
#include "euler.h"
#include "json_depth.h"
#include "json_number.h"
#include "locator_registry.h"
#include "log.h"
#include "palletscan/point_set_locator.h"
#include "settings_file.h"
#include "version.h"

// The records are shared with cameras and outside applications byte for byte.
static_assert(sizeof(QzPalletPose) == 32784 && offsetof(QzPalletPose, image_data) == 144, "QzPalletPose layout");
// The data pointer sits at offset 16, and the total of 24 holds only where pointers are 8 bytes.
static_assert(sizeof(QzPalletImage) == 24 && offsetof(QzPalletImage, data) == 16, "QzPalletImage layout");

namespace {

// The settings are read again each time a locator is created.
constexpr const char* kPalletSettingsFile = "/pallet_settings.json";
// Written only by extern_cmd 1.
constexpr const char* kCalibrationImageFile = "/userdata/cat.png";
// Result of QZPL_LocatePallet and QZPL_GetResult2D when there is nothing to run or describe.
constexpr int32_t kBadCall = -1;
// Offset of the first byte that QZPL_LocatePallet clears.
constexpr std::size_t kClearedFrom = offsetof(QzPalletPose, height);

// Network type from the settings file; only logged. Process-wide, like the frame counters.
int64_t g_netType = 0;

// Writes the status and clears bytes 16 onward; x, y and yaw keep what the caller's record held.
void setStatus(QzPalletPose& pose, int32_t status)
{
    pose.status = status;
    // This clears everything from height to the end of the record, including image_data and its
    // dimensions. A record with a non-zero status therefore never carries an earlier image.
    std::memset(reinterpret_cast<uint8_t*>(&pose) + kClearedFrom, 0, sizeof pose - kClearedFrom);
}

PointSetLocator* lookUp(QzplHandle handle, const char* function)
{
    // An unregistered handle yields null; the caller's name is put into the log line.
    PointSetLocator* locator = qzpl::findLocator(handle);
    if (!locator)
        qzpl::log(qzpl::kError, function, ": invalid locator handle");
    return locator;
}

void applyPalletSettings(PointSetLocator& locator)
{
    try {
        // Only nlohmann json exceptions are caught here. Anything else thrown while reading the
        // file leaves this function, and QZPL_CreateLocator then deletes the locator.
        const nlohmann::json doc = nlohmann::json::parse(qzpl::readSettingsFile(kPalletSettingsFile));
        // The locator receives the document re-serialised with indentation, not the file's raw
        // text.
        const std::string text = doc.dump(2);
        std::cout << text << std::endl;
        locator.updatePara(text.c_str());
        // net_type is read after updatePara. A document that is not an object, or that lacks the
        // key, keeps the previous process-wide value.
        if (doc.is_object() && doc.contains("net_type"))
            g_netType = qzpl::jsonToInt64(doc.at("net_type"));
        qzpl::log(qzpl::kInfo, "Started net type: ", g_netType);
        if (g_netType == 2)
            qzpl::log(qzpl::kInfo, "Net work, ndc moode started!");
    } catch (const nlohmann::json::exception& e) {
        qzpl::log(qzpl::kWarning, e.what());
    }
}

// "extern_cmd" 1: saves the current frame as an image cloud for the camera's own calibration.
void runExternCommand(PointSetLocator& locator, int command)
{
    qzpl::log(qzpl::kInfo, "外部命令输入： extern_cmd = ", command);
    // Every command value is logged, but only 1 does anything.
    if (command != 1)
        return;
    qzpl::log(qzpl::kInfo, "运行内部外参标定！");
    const cv::Mat copy = locator.getXyzCopy();
    qzpl::log(qzpl::kWarning, "xyz cp size: ", "[", copy.cols, " x ", copy.rows, "]");
    brevane::saveImageCloud(copy, kCalibrationImageFile);
}

}  // namespace

extern "C" {

QzplHandle QZPL_CreateLocator(void)
{
    return qzpl::guarded("QZPL_CreateLocator", static_cast<QzplHandle>(nullptr), [] {
        auto* locator = new PointSetLocator();
        // If settings or registration throw, the locator is deleted and the exception rethrown.
        // This way nothing is registered that no longer exists, and nothing leaks.
        try {
            applyPalletSettings(*locator);
            qzpl::registerLocator(locator);
        } catch (...) {
            delete locator;
            throw;
        }
        return static_cast<QzplHandle>(locator);
    });
}

void QZPL_SetParameters(const char* json, void* /*unused*/, QzplHandle handle)
{
    qzpl::guarded("QZPL_SetParameters", [&] {
        PointSetLocator* locator = lookUp(handle, "QZPL_SetParameters");
        if (!locator)
            return;
        if (!json) {
            qzpl::log(qzpl::kError, "QZPL_SetParameters: no parameter text");
            return;
        }
        // A text nested too deeply is refused whole, before anything parses or logs it.
        try {
            qzpl::checkJsonDepth(json);
        } catch (const nlohmann::json::exception& e) {
            qzpl::log(qzpl::kWarning, "QZPL_SetParameters", e.what(), "!!!");
            return;
        }
        try {
            const nlohmann::json doc = nlohmann::json::parse(json);
            // A document with extern_cmd only runs the command; its other keys never reach
            // updatePara.
            if (doc.is_object() && doc.contains("extern_cmd")) {
                runExternCommand(*locator, qzpl::jsonToInt32(doc.at("extern_cmd")));
                return;
            }
        } catch (const nlohmann::json::exception& e) {
            // Text that fails to parse is still handed to updatePara unchanged.
            qzpl::log(qzpl::kWarning, "QZPL_SetParameters", e.what(), "!!!");
        }
        locator->updatePara(json);
    });
}

void QZPL_SetInputCloud(const float* xyz, int width, int height, QzplHandle handle)
{
    qzpl::guarded("QZPL_SetInputCloud", [&] {
        // A null handle returns silently, while a non-null unknown handle is logged by lookUp.
        if (!handle)
            return;
        PointSetLocator* locator = lookUp(handle, "QZPL_SetInputCloud");
        if (!locator)
            return;
        // A bad frame drops the previous one, so that the next detection reports no input.
        if (width < 0 || height < 0 || (!xyz && width > 0 && height > 0)) {
            qzpl::log(qzpl::kError, "QZPL_SetInputCloud: invalid frame [", width, " x ", height,
                      xyz ? "]" : "], no data");
            locator->setInput(cv::Mat());
            return;
        }
        if (width == 0 || height == 0) {
            locator->setInput(cv::Mat());
            return;
        }
        // The cv::Mat wraps the caller's height x width x 3 floats without copying them.
        locator->setInput(cv::Mat(height, width, CV_32FC3, const_cast<float*>(xyz)));
    });
}

int32_t QZPL_LocatePallet(QzPalletPose* pose, QzplHandle handle)
{
    return qzpl::guarded("QZPL_LocatePallet", kBadCall, [&]() -> int32_t {
        PointSetLocator* locator = lookUp(handle, "QZPL_LocatePallet");
        // Without a record there is nothing to write, so even the lookup failure returns -1
        // untouched.
        if (!pose) {
            qzpl::log(qzpl::kError, "QZPL_LocatePallet: no result record");
            return kBadCall;
        }
        // A failed run leaves the record as for any status other than 0.
        setStatus(*pose, kBadCall);
        if (!locator)
            return kBadCall;
        locator->run();
        const int32_t status = locator->getAlgResult();
        setStatus(*pose, status);
        if (status != 0)
            return status;

        const algo::orientedpoint<float> vehicle = locator->getPoseInForklift();
        pose->x = vehicle.x;
        pose->y = vehicle.y;
        // theta is converted from radians to degrees for the record.
        pose->yaw = vehicle.theta * qzpl::kRadToDeg;
        qzpl::fillLegFields(locator->getPalletPose(), *pose);

        const cv::Mat local = locator->getResultLocal();
        const std::size_t bytes = local.total() * local.elemSize();
        // The image is copied only when it is 8-bit and fits in image_data. Otherwise the image
        // fields stay at the zeros written by setStatus.
        if (!local.empty() && local.depth() == CV_8U && bytes <= sizeof pose->image_data) {
            pose->image_width = local.cols;
            pose->image_height = local.rows;
            pose->image_channels = local.channels();
            // A non-continuous image is cloned so that one memcpy covers all of its rows.
            const cv::Mat packed = local.isContinuous() ? local : local.clone();
            std::memcpy(pose->image_data, packed.data, bytes);
        }
        return status;
    });
}

int32_t QZPL_GetResult2D(QzPalletImage* image, QzplHandle handle)
{
    return qzpl::guarded("QZPL_GetResult2D", kBadCall, [&]() -> int32_t {
        PointSetLocator* locator = lookUp(handle, "QZPL_GetResult2D");
        if (!image) {
            qzpl::log(qzpl::kError, "QZPL_GetResult2D: no image record");
            return kBadCall;
        }
        // The record is reset before the handle is checked, so a bad handle still leaves it
        // zeroed, with channels at 3.
        image->reserved = 0;
        image->width = 0;
        image->height = 0;
        image->channels = 3;
        image->data = nullptr;
        if (!locator)
            return kBadCall;
        const cv::Mat result = locator->getResult2D();
        image->width = result.cols;
        image->height = result.rows;
        // data points into the buffer of the Mat returned by getResult2D. The local Mat is
        // released at return, so the pointer stays usable only while another reference keeps that
        // buffer alive.
        image->data = result.data;
        return 0;
    });
}

void QZPL_GetParameters(char** json, QzplHandle handle)
{
    qzpl::guarded("QZPL_GetParameters", [&] {
        if (!handle)
            return;
        PointSetLocator* locator = lookUp(handle, "QZPL_GetParameters");
        if (!locator)
            return;
        if (!json) {
            qzpl::log(qzpl::kError, "QZPL_GetParameters: no text pointer");
            return;
        }
        *json = locator->getParamStr();
    });
}

const char* QZPL_GetVersion(QzplHandle /*handle*/)
{
    return qzpl::kVersion;
}

void QZPL_DestroyLocator(QzplHandle* handle)
{
    qzpl::guarded("QZPL_DestroyLocator", [&] {
        if (!handle || !*handle)
            return;
        PointSetLocator* locator = qzpl::findLocator(*handle);
        // The locator is deleted only after its registration is removed. The caller's handle is
        // then nulled, so a second destroy through it does nothing.
        if (!locator || !qzpl::unregisterLocator(locator)) {
            qzpl::log(qzpl::kError, "QZPL_DestroyLocator: invalid locator handle");
            return;
        }
        *handle = nullptr;
        delete locator;
    });
}

// Accepts and ignores its arguments.
void QZPL_SetInputImage(const void* /*image*/, int /*width*/, int /*height*/, QzplHandle /*handle*/) {}

void QZPL_SetLogProc(void* /*proc*/, QzplHandle /*handle*/) {}

}  // extern "C"
