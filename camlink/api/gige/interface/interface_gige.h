// SQAPI::InterfaceGige: the device interface of the main camera family, the object behind the handle
// of every open GigE camera. It owns one DeviceGige (gige/device/) and drives it.
//
// Composition. The class keeps the operation and field names of the device contract; its work is
// split by concern into parts, each a class with its own state and lock, in a sub-folder of
// gige/interface/ (the source glob takes sub-folders; a part's header is included with its folder,
// as "stream/gige_streaming.h"). The outer class holds the device object and the parts, runs the
// guard checks and forwards every slot to the part that does the work:
//   - outer class (interface_gige.h/.cpp, the information refresh and the per-open reset in
//     interface_gige_refresh.cpp, the guard checks in guard_checks.h/.cpp): device_ and its factory,
//     open and close, IsOpened, IsStarted, GetDeviceInfo, GetAttribute, IsStreamKindActive and the
//     operations that only forward to the device object.
//   - capability/: GigeCapabilities (gige_capabilities.h/.cpp, gige_func_capability.cpp,
//     gige_filter_capability.cpp, gige_typed_reads.cpp, gige_string_reads.cpp; the key tables in
//     param_capability_keys.cpp and func_capability_keys.cpp; the writer joins as
//     gige_feature_writer.cpp). Builds the int, float and feature-mode maps of InterfaceBase (taken
//     by reference with their mutexes) from the parameter-capability, function-capability and filter
//     texts; owns the derived filter text and the model flags (m_new_filter_model, m_new_firmware);
//     answers the typed reads and writes features. Locks: the maps' own mutexes (taken through
//     MapLock, map_lock.h, wherever the feature writer's follow-ups take them); filter_json_lock_
//     for the filter texts.
//   - frames/: GigeFrames (gige_frames.h/.cpp, gige_frame_split.cpp; the pixel unpacking and the
//     mode-4 payload layout in pixel_unpack.h/.cpp, the result blocks in algor_blocks.h). GetNewFrame
//     and the frame split, the filling of the base's frame record, the split buffers, depth_out_, amp_out_ and rgb_out_, the result
//     blocks, frame_fetched_, m_algor_mode, avoid_io_result_ and output_2d_format_. Locks:
//     image_3d_lock_ and image_2d_lock_, in that order when both are held; they cover the exchange of
//     pointers, not the pixels.
//   - geometry/: GigeGeometry (gige_geometry.h/.cpp, gige_ray_table.cpp; the intrinsics conversions
//     in intrinsics.h/.cpp). m_image_size and the origin
//     sizes, the processed sizes, the intrinsics and extrinsics records, the ray tables and the
//     size-change flag (atomic). Lock: xyz_lock_, the ray-table lock.
//   - xyz/: GigeXyz (gige_xyz.h/.cpp, gige_xyz_files.cpp with the writer of point_files.h). The XYZ
//     buffer, the point record holder and the value count, and the point files (SaveXYZ). Each point is a ray times a depth, so the buffer is filled
//     under the geometry part's xyz_lock_, taken through that part.
//   - processing/: GigeProcessing (gige_processing.h/.cpp, gige_processing_mask.cpp). The processing
//     records (ROI, binning, library inputs), the host-processing mask, process_move_up and the
//     processing handle of device type 4002. Lock: a processing mutex of its own. The only part that
//     includes decode/; no other file of gige/ calls the processing library. The host processing
//     chains (ProcessImage, ProcessImage3D, ProcessImage2D, ProcessW5Image) are the outer class's
//     members in gige_process_chain.cpp: they read the frames part's split buffers and publish its
//     images under its image locks.
//   - text/: GigeTextCommands (gige_text_commands.h/.cpp, gige_device_texts.cpp). The text commands
//     of SpecialControl, the device JSON texts and parameter files, and the cached texts of the string
//     features 4005, 4006, 4007 and 4104. Lock: a text mutex of its own.
//   - stream/: GigeStreaming (gige_streaming.h/.cpp, gige_sync_thread.cpp, gige_status_thread.cpp).
//     Start, Stop, StartMsop, StopMsop, the callback registrations, sync_frame_thread with sync_stop_
//     (atomic), the status thread, the IMU levels and imu_enabled_ (atomic), the per-stream error
//     states (atomic), reconnect_func and set_stream_process_error. The status record and its
//     callback pair live in InterfaceBase under status_mutex_, the frame callback pair behind the
//     base's accessors.
// Parts talk through the outer class or narrow references it hands them at construction (the frame
// split reads the geometry part's sizes, the processing part publishes through the frames part's
// pointer exchange), never through exported functions.
//
// Threads. API threads call the slots; the sync-frame and status threads of the streaming part and
// the device object's threads (the reconnection through reconnect_func, the frame wait through the
// stream-error callback) call in as well. The rules of the fields in InterfaceBase hold here too; a
// part's fields follow its lock. OpenDevice and Close each hold open_close_mutex_ for their whole run;
// no worker thread takes it, so Close may join them while holding it. A repeated OpenDevice stops the
// worker threads before it replaces the device object.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "capability/gige_capabilities.h"
#include "device_gige.h"
#include "frames/gige_frames.h"
#include "geometry/gige_geometry.h"
#include "guard_checks.h"
#include "interface_base.h"
#include "processing/gige_processing.h"
#include "stream/gige_streaming.h"
#include "text/gige_text_commands.h"
#include "xyz/gige_xyz.h"

namespace SQAPI {

// Makes the device object of an open; tests aim theirs at an emulated camera.
using DeviceGigeFactory = std::function<std::unique_ptr<DeviceGige>(int device_type, int privilege)>;

// The factory of a real camera: a DeviceGige of the type and privilege mode given.
DeviceGigeFactory DefaultDeviceGigeFactory();

class InterfaceGige : public InterfaceBase {
 public:
  explicit InterfaceGige(DeviceGigeFactory device_factory = DefaultDeviceGigeFactory());
  ~InterfaceGige() override;

  bool GetDeviceInfo(DeviceInfo& info) override;
  // Resets the interface, makes a fresh device object, opens it, binds its callbacks, refreshes the
  // device information and starts the sync-frame thread. 0; 25 (the processing library is missing:
  // the camera is open and usable, frames go out unprocessed); or the failure of the device open
  // (the device object stays, closed) or of the refresh (the interface is closed again).
  QZ_STATE OpenDevice(std::string& ip, int& port, QZ_DEVICE_TYPE& type, std::string& local_ip, bool flag,
                      int privilege) override;
  // Closes the device object (which stays until the next open), ends the sync-frame thread, drops the
  // frame and status callbacks and stamps the close time.
  void Close() override;
  bool IsOpened() override;
  bool IsStarted() override;
  QZ_STATE GetIntValue(int id, QzIntValueInfo* value, bool cached_only) override;
  QZ_STATE GetFloatValue(int id, QzFloatValueInfo* value, bool cached_only) override;
  QZ_STATE GetBoolValue(int id, bool* value, bool cached_only) override;
  QZ_STATE GetStringValue(int id, char** value) override;
  QZ_STATE CaptureOnce(int type, std::vector<unsigned char>& data) override;
  QZ_STATE OperCustomReg(int sensor_type, int write_or_read, unsigned& address, unsigned& value) override;
  QZ_STATE OperCustomMem(int write_or_read, unsigned start_addr, unsigned char** data, unsigned& size,
                         bool user_data) override;
  void UnRegistCallback() override;
  void UnRegisterStatusCallback() override;
  // Streaming, callbacks and the worker threads (stream/).
  QZ_STATE Start() override { return streaming_.Start(); }
  void Stop() override { streaming_.Stop(); }
  QZ_STATE StartMsop() override { return streaming_.StartMsop(); }
  void StopMsop() override { streaming_.StopMsop(); }
  bool RegistCallback(SqFrameCallback callback, void* user) override {
    return streaming_.RegistCallback(callback, user);
  }
  void RegisterStatusCallback(SqCameraStatusCallback callback, void* user) override {
    streaming_.RegisterStatusCallback(callback, user);
  }
  bool RegisterImuDataCallback(SqImuDataCallback callback, void* user) override {
    return streaming_.RegisterImuDataCallback(callback, user);
  }
  void UnRegisterImuDataCallback() override { streaming_.UnRegisterImuDataCallback(); }
  bool RegisterMsopDataCallback(SqMsopDataCallback callback, void* user) override {
    return streaming_.RegisterMsopDataCallback(callback, user);
  }
  void UnRegisterMsopDataCallback() override { streaming_.UnRegisterMsopDataCallback(); }
  // The point file of the current frame (xyz/gige_xyz_files.cpp): 0, -4, -26, -5, -2, -1 or -16.
  QZ_STATE SaveXYZ(const std::string& file, int data_type) override;
  int GetLastErrorCode() override;
  void SetPtp(std::shared_ptr<Ptp> ptp) override;

  bool GetAttribute(int key, int* value);
  // Kind 0 the 3-D sensor, 1 the 2-D sensor: the device is open and the sensor reports no fault.
  bool IsStreamKindActive(int kind);
  // The text of string feature 4005, 4006, 4007 or 4104, read from device memory when the device is
  // open (the previous text stays when the read fails); any other id: an empty text.
  std::string& GetFileFromDeviceByMem(int id);
  QZ_STATE GetFileFromDeviceByTcp(int identifier, const char* path);
  QZ_STATE FirmwareUpgrade(const std::string& file);
  // One feature value read from the device (refreshing its cache); false without an open device.
  bool GetOneParam(int id, unsigned& value);

  // The capability build from the three texts of the camera (capability part).
  void InitCapilityList() { capabilities_.InitCapilityList(); }
  void InitParamCapbility() { capabilities_.InitParamCapbility(); }
  void InitFuncCapbility() { capabilities_.InitFuncCapbility(); }
  void InitFilterCapility() { capabilities_.InitFilterCapility(); }
  int InitDepthDataType() { return capabilities_.InitDepthDataType(); }
  QzIntValueInfo SetIntCapEntry(int id, int min, int max, int value, bool set_enable) {
    return capabilities_.SetIntCapEntry(id, min, max, value, set_enable);
  }
  QzFloatValueInfo SetFloatCapEntry(int id, float min, float max, float value, bool set_enable) {
    return capabilities_.SetFloatCapEntry(id, min, max, value, set_enable);
  }

  // Feature writes, commands and the raw register write (capability/gige_feature_writer.cpp); the
  // host-processing mask (processing/gige_processing_mask.cpp).
  QZ_STATE SetCapability(int id, unsigned value);
  QZ_STATE init_process_mv_up(const std::string& tag);
  QZ_STATE update_process_mv_up();
  QZ_STATE SetCmd(int id) override { return capabilities_.SetCmd(id); }
  QZ_STATE SetRegValue(unsigned& address, unsigned& value) override {
    return capabilities_.SetRegValue(address, value);
  }
  static bool is_onboard_algor_device(int device_type) {
    return GigeCapabilities::is_onboard_algor_device(device_type);
  }
  // The no-library rule of the mask: the features whose steps old holds withdrawn, the mask 0.
  void WithdrawHostProcessing(int old);
  int process_move_up() const { return processing_.host_mask(); }

  // Takes over the device record, reads the three capability texts, classifies the firmware and
  // rebuilds the capability maps; at every open and after every reconnection. 0, -4 without a device
  // object, 25 when the processing library is missing (the maps are built all the same).
  QZ_STATE update_deviceinfo();
  // Reconnection notice of the device object: false a reconnection starts, true it succeeded.
  void reconnect_func(bool connected);
  // Per-stream error report of the device object's frame wait.
  static void set_stream_process_error_cb(int image_type, int state, void* user);
  void set_stream_process_error(int image_type, int state) {
    streaming_.set_stream_process_error(image_type, state);
  }

  // Frame fetch (frames/gige_frame_fetch.cpp): fetch a frame set from the device object, split it
  // and process it; 3D and 2D fetch one side only. ProcessFrame chooses the processing.
  QZ_STATE GetNewFrame(int timeout_ms);
  QZ_STATE GetNewFrame3D(int timeout_ms);
  QZ_STATE GetNewFrame2D(int timeout_ms);
  QZ_STATE ProcessFrame();
  // Pointer ids 6000-6999 (frames/gige_frame_pointers.cpp); 6009 fills frame_info_ and calls the
  // frame callback on the calling thread with no lock held.
  QZ_STATE GetPtrValue(int id, void** value) override;
  bool GetImgData(uint8_t** data, int& width, int& height, _ImageType type);
  bool GetImgShortData(uint16_t** data, int& width, int& height, _ImageType type);
  // One point per depth pixel into the XYZ buffer (xyz/gige_xyz.cpp); data types 0 and 8.
  bool GetXYZ(float** xyz, int& width, int& height, int& count, int data_type);
  // The frame split (frames/gige_frame_split.cpp): each parser takes its stream's newest frame and
  // answers true when it was split or its stream is switched off; partitionData runs all four and
  // answers true when one did. The unpacking steps take the frame's byte count as well, so that a
  // frame shorter than its announced image is refused. The processing chains are in
  // processing/gige_process_chain.cpp.
  bool partitionData();
  bool partitionDepth();
  bool partitionAmp();
  bool partitionRgb();
  bool partitionAlgor();
  bool partitionDepth2(unsigned char* data, int width, int height, unsigned int pixel_format,
                       unsigned short payload_type, size_t byte_count);
  bool partitionAmp2(unsigned char* data, int width, int height, unsigned int pixel_format,
                     unsigned short payload_type, size_t byte_count);
  bool partitionRgb2(unsigned char* data, int width, int height, unsigned int byte_count,
                     unsigned short payload_type);
  bool partitionAlgor2(unsigned char* data, int width, int height, unsigned int pixel_format,
                       unsigned short payload_type, size_t byte_count);
  QZ_STATE ProcessImage();
  QZ_STATE ProcessImage2D();
  QZ_STATE ProcessImage3D();
  QZ_STATE ProcessW5Image();
  // Failure counters and size-report flags of one chain (processing/gige_process_chain.cpp).
  struct ChainReports;

  // Writes the camera's address settings and identity texts (empty texts are left alone):
  // text/gige_camera_settings.cpp, with UpLoadFiles.
  QZ_STATE SetCameraInfo(std::string ip, std::string netmask, std::string gateway, std::string mac,
                         std::string serial_number, std::string cameraid);
  QZ_STATE UpLoadFiles(const std::vector<std::string>& files, QZ_UPLOAD_FILE_TYPE type) override;

  // The typed setters (capability/gige_typed_setters.cpp, capability/gige_string_setter.cpp).
  QZ_STATE SetIntValue(int id, int value) override { return capabilities_.SetIntValue(id, value); }
  QZ_STATE SetFloatValue(int id, float value) override { return capabilities_.SetFloatValue(id, value); }
  QZ_STATE SetBoolValue(int id, bool value) override { return capabilities_.SetBoolValue(id, value); }
  QZ_STATE SetStringValue(int id, const char* value) override { return capabilities_.SetStringValue(id, value); }
  // The depth ROI on the camera, then the geometry refresh (processing/gige_roi_offset.cpp).
  QZ_STATE SetRoIOffset(int offset_x, int offset_y, int width, int height, int reserved) override;

  // The device JSON texts and parameter files (text/gige_device_texts.cpp) and the text commands of
  // the on-board applications (text/gige_special_control.cpp).
  bool SetJsonString(const std::string& text) { return texts_.SetJsonString(text); }
  bool SetConfigJsonParams(int id, const std::string& text) { return texts_.SetConfigJsonParams(id, text); }
  // The filter text into "filter.json" of the parameter folder (the working folder when none is
  // set): false when the file is not written.
  bool SaveJsonConf() override { return texts_.SaveJsonConf(); }
  // Keeps the folder and writes the two calibration texts into folder + "tof1.json" and "tof2.json".
  QZ_STATE SetParamPath(const std::string& folder) override { return texts_.SetParamPath(folder); }
  QZ_STATE SpecialControl(const std::string& command, void* value) override {
    return texts_.SpecialControl(command, value);
  }

  // Image geometry. UpdateParams (geometry/gige_geometry_refresh.cpp) re-reads the
  // sizes, refreshes the intrinsics, sets up the processing library and rebuilds the buffers, the
  // size records and the ray tables: the answer of update_image_process_info. Its first argument
  // is "full" (also read the raw image information and set up the intrinsics), its second "force".
  // update_image_process_info (processing/gige_process_setup.cpp) sets up the processing library
  // for the host's steps and reads back the processed sizes, intrinsics and extrinsics: 0, or -25
  // library or entry points missing, 25 GetIntrinsicGeneric missing, -23 a set-up step failed, -11
  // (or the library's code) when it cannot give a processed size.
  QZ_STATE UpdateParams(bool force, int reason);
  QZ_STATE update_image_process_info(bool full, int force);
  // Fills the ray table rays (3 floats per pixel) from p (geometry/gige_ray_table.cpp); the caller
  // holds the ray-table lock. Bad arguments and unsupported models are logged, nothing written.
  void Undistort(float* rays, QzIntrinsicParameters p);

 private:
  friend class InterfaceGigeTestAccess;  // the white-box tests of the image geometry
  friend class FrameSplitTestAccess;     // the white-box tests of the frame split

 protected:
  // The device object of the last open, or empty; the copy keeps it alive for the caller's call even
  // when an open replaces it meanwhile.
  std::shared_ptr<DeviceGige> Device();
  // The guard checks of one call site (its own sites): 0 when they pass, with device set.
  QZ_STATE Guard(const LogPlace& place, GuardSites& sites, const char* operation, int checks,
                 std::shared_ptr<DeviceGige>& device, QZ_STATE missing_code = QZ_E_INPUT_ILLEGAL);
  // The same checks in the remembering style (the typed reads and setters), keeping the last error.
  QZ_STATE GuardRemembering(const char* operation, GuardFlags& flags, int checks, std::shared_ptr<DeviceGige>& device,
                            QZ_STATE missing_code = QZ_E_INPUT_ILLEGAL);

 private:
  friend class GigeCapabilities;
  friend class GigeTextCommands;
  friend class GigeStreaming;

  // update_deviceinfo; at_open also takes over the device name and type (the open, before any
  // thread of this interface runs; the refresh after a reconnection leaves them).
  QZ_STATE Refresh(bool at_open);
  // Resets the per-open state; ends a running sync-frame thread before it deletes the device object.
  void init();
  // The processing chains' steps (processing/gige_process_chain.cpp): the feature values they read,
  // the source records of the split images, the publication of the split images or of the library's
  // results (false after a size mismatch) and the distance-to-Z in software.
  struct ChainSettings;
  struct ChainImages {
    QzMat depth, amplitude, rgb;
    // The split buffers the records point into, kept for the chain's run (a geometry refresh may
    // renew the buffers meanwhile).
    std::shared_ptr<uint16_t[]> depth_buffer, amp_buffer;
    std::shared_ptr<uint8_t[]> rgb_buffer;
  };
  ChainSettings ReadChainSettings(const std::shared_ptr<DeviceGige>& device);
  ChainImages ChainSources(const std::shared_ptr<DeviceGige>& device, bool depth, bool amplitude, bool rgb);
  void PublishSplitImages(bool depth, bool amplitude, bool rgb);
  bool PublishResults(const char* chain, ChainReports& reports, const ChainImages& result, bool depth,
                      bool amplitude, bool rgb, bool touch_rgb);
  void SoftwareDistanceToZ(const std::shared_ptr<DeviceGige>& device);
  // The steps of Close; the caller holds open_close_mutex_.
  void CloseLocked();
  // The host-side 2-D output format of 1048: the format, and the 2-D rows of the camera-reported 2-D
  // size (1.5 times the height for format 5) once there is one (capability/gige_typed_setters.cpp).
  void SetOutput2dFormat(int format);
  // The full depth image size: the maxima of records 1021 and 1022 (0 for a missing record), under
  // the int-map lock (processing/gige_roi_offset.cpp).
  void FullDepthSize(int& width, int& height);
  // Sets the status of camera_status_ under status_mutex_.
  void SetStatus(int status);
  // Frame fetch helpers: the end of a fetch that got a frame set (r 0 or -29) and of one that did
  // not (frames/gige_frame_fetch.cpp).
  QZ_STATE FetchOneSide(int timeout_ms, bool two_d, const char* operation, GuardFlags& flags,
                        std::atomic<bool>& start_armed, std::atomic<bool>& reconnect_armed);
  QZ_STATE FinishSplit(bool split_ok, QZ_STATE processed, QZ_STATE fetched);
  QZ_STATE FetchFailed(DeviceGige& device, QZ_STATE r);
  // The frame record of id 6009, the derived intrinsics of 6010/6011 and the points of 6020.
  void FillFrameInfo(DeviceGige& device);
  IntrinsicsArray* DerivedIntrinsics(DeviceGige& device, bool three_d);
  QZ_STATE XyzirtPoints(DeviceGige& device, void** value);
  // The cur_value of an int capability record; 0 without one.
  int IntRecordValue(int id);
  // Keeps "OpenDevice ip:port" and what as the last error, logs it and answers -14.
  QZ_STATE RefuseOpen(const std::string& ip, int port, const char* what);
  // Close: the memory of the frames, tables and processing of the closed camera.
  void ReleaseFrameMemory(DeviceGige& device);
  // The last-error text of a failed open, unless a step of the open wrote one.
  void SetOpenFailure(const std::string& text);
  // The depth (amp false) or amplitude parser and their shared unpacking step; the mode-4 block.
  bool PartitionTof(bool amp);
  bool UnpackTof(bool amp, const unsigned char* data, int width, int height, unsigned int pixel_format,
                 size_t byte_count);
  bool StoreAvoidance(const unsigned char* data, size_t len);

  const DeviceGigeFactory device_factory_;
  std::mutex open_close_mutex_;  // held for the whole of OpenDevice and of Close
  std::mutex device_mutex_;      // guards device_: replaced by OpenDevice, copied by Device()
  std::shared_ptr<DeviceGige> device_;

  // The parts, each with its own state and lock (see the top of this file).
  GigeCapabilities capabilities_{*this};
  GigeFrames frames_;
  GigeGeometry geometry_;
  GigeXyz xyz_;
  GigeProcessing processing_;
  GigeTextCommands texts_{*this};
  GigeStreaming streaming_{*this};
};

}  // namespace SQAPI
