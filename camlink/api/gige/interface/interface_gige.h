// SQAPI::InterfaceGige: the device interface of the main camera family, the object behind the handle
// of every open GigE camera. It owns one DeviceGige (gige/device/) and drives it.
//
// Composition. The class keeps the operation and field names of the device contract; its work is
// split by concern into parts, each a class with its own state and lock, in a sub-folder of
// gige/interface/ (the source glob takes sub-folders; a part's header is included with its folder,
// as "stream/gige_streaming.h"). The outer class holds the device object and the parts, runs the
// guard checks and forwards every slot to the part that does the work:
//   - outer class (interface_gige.h/.cpp, the information refresh in interface_gige_refresh.cpp):
//     device_ and its factory, open and close, IsOpened, IsStarted, GetDeviceInfo, the guard
//     checks and the operations that only forward to the device object.
//   - capability/: GigeCapabilities (gige_capabilities.h/.cpp, gige_typed_reads.cpp,
//     gige_feature_writer.cpp). Builds the int, float and feature-mode maps of InterfaceBase (taken
//     by reference with their mutexes) from the parameter-capability, function-capability and filter
//     texts; owns the derived filter text and the model flags (m_new_filter_model, m_new_firmware);
//     answers the typed reads and writes features. Locks: the maps' own mutexes; filter_json_lock_
//     for the filter texts.
//   - frames/: GigeFrames (gige_frames.h/.cpp, gige_frame_split.cpp). GetNewFrame and the frame
//     split, the filling of the base's frame record, the split buffers, depth_out_, amp_out_ and rgb_out_, the result
//     blocks, frame_fetched_, m_algor_mode, avoid_io_result_ and output_2d_format_. Locks:
//     image_3d_lock_ and image_2d_lock_, in that order when both are held; they cover the exchange of
//     pointers, not the pixels.
//   - geometry/: GigeGeometry (gige_geometry.h/.cpp, gige_ray_table.cpp). m_image_size and the origin
//     sizes, the processed sizes, the intrinsics and extrinsics records, the ray tables and the
//     size-change flag (atomic). Lock: xyz_lock_, the ray-table lock.
//   - xyz/: GigeXyz (gige_xyz.h/.cpp, gige_xyz_files.cpp). The XYZ buffer, the point record holder and
//     the value count, and the point files. Each point is a ray times a depth, so the buffer is filled
//     under the geometry part's xyz_lock_, taken through that part.
//   - processing/: GigeProcessing (gige_processing.h/.cpp, gige_processing_mask.cpp). The processing
//     records (ROI, binning, library inputs), the host-processing mask, process_move_up and the
//     processing handle of device type 4002. Lock: a processing mutex of its own. The only part that
//     includes decode/; no other file of gige/ calls the processing library.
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

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "device_gige.h"
#include "interface_base.h"

namespace SQAPI {

// Makes the device object of an open; tests aim theirs at an emulated camera.
using DeviceGigeFactory = std::function<std::unique_ptr<DeviceGige>(int device_type, int privilege)>;

// The factory of a real camera: a DeviceGige of the type and privilege mode given.
DeviceGigeFactory DefaultDeviceGigeFactory();

class InterfaceGige : public InterfaceBase {
 public:
  explicit InterfaceGige(DeviceGigeFactory device_factory = DefaultDeviceGigeFactory());
  ~InterfaceGige() override;

  // Makes a device object with the factory and opens it. Until the information refresh exists, a
  // device that opened is closed again and the open refused.
  QZ_STATE OpenDevice(std::string& ip, int& port, QZ_DEVICE_TYPE& type, std::string& local_ip, bool flag,
                      int privilege) override;
  // Closes the device object, which stays until the next open.
  void Close() override;

  // Writes the camera's address settings and identity texts (empty texts are left alone).
  QZ_STATE SetCameraInfo(std::string ip, std::string netmask, std::string gateway, std::string mac,
                         std::string serial_number, std::string cameraid);

 protected:
  // The device object of the last open, or empty; the copy keeps it alive for the caller's call even
  // when an open replaces it meanwhile.
  std::shared_ptr<DeviceGige> Device();

 private:
  // Keeps "OpenDevice ip:port" and what as the last error, logs it and answers -14.
  QZ_STATE RefuseOpen(const std::string& ip, int port, const char* what);

  const DeviceGigeFactory device_factory_;
  std::mutex open_close_mutex_;  // held for the whole of OpenDevice and of Close
  std::mutex device_mutex_;      // guards device_: replaced by OpenDevice, copied by Device()
  std::shared_ptr<DeviceGige> device_;
};

}  // namespace SQAPI
