// The per-device object behind a handle. Every operation has a body here: the "not supported"
// answers of an implementation that lacks the feature. The order of the virtual operations is the
// slot order of the device contract.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "device_info.h"
#include "qz_camera_types.h"
#include "rw_guard.h"

class Ptp;

namespace SQAPI {

using FeatureList = std::vector<std::pair<int, int>>;

class InterfaceBase {
 public:
  InterfaceBase();
  virtual ~InterfaceBase();
  InterfaceBase(const InterfaceBase&) = delete;
  InterfaceBase& operator=(const InterfaceBase&) = delete;

  virtual bool GetDeviceInfo(DeviceInfo& info);
  virtual QZ_STATE OpenDevice(std::string& ip, int& port, QZ_DEVICE_TYPE& type, std::string& local_ip, bool flag,
                              int privilege);
  virtual void Close();
  virtual QZ_STATE Start();
  virtual QZ_STATE StartMsop();
  virtual void Stop();
  virtual void StopMsop();
  virtual bool IsOpened();
  virtual bool IsStarted();
  virtual QZ_STATE SetIntValue(int id, int value);
  virtual QZ_STATE GetIntValue(int id, QzIntValueInfo* value, bool read_device);
  virtual QZ_STATE SetFloatValue(int id, float value);
  virtual QZ_STATE GetFloatValue(int id, QzFloatValueInfo* value, bool read_device);
  virtual QZ_STATE SetBoolValue(int id, bool value);
  virtual QZ_STATE GetBoolValue(int id, bool* value, bool read_device);
  virtual QZ_STATE SetStringValue(int id, const char* value);
  virtual QZ_STATE GetStringValue(int id, char** value);
  virtual QZ_STATE GetPtrValue(int id, void** value);
  virtual QZ_STATE SetCmd(int id);
  virtual QZ_STATE CaptureOnce(int type, std::vector<unsigned char>& data);
  virtual QZ_STATE SetCapabilityList(FeatureList feature_modes, FeatureList int_flags, FeatureList float_flags);
  virtual QZ_STATE SetRoIOffset(int offset_x, int offset_y, int width, int height, int reserved);
  virtual QZ_STATE SpecialControl(const std::string& command, void* value);
  virtual QZ_STATE OperCustomReg(int sensor_type, int write_or_read, unsigned& address, unsigned& value);
  virtual QZ_STATE OperCustomMem(int write_or_read, unsigned start_addr, unsigned char** data, unsigned& size,
                                 bool user_data);
  virtual QZ_STATE UpLoadFiles(const std::vector<std::string>& files, QZ_UPLOAD_FILE_TYPE type);
  virtual QZ_STATE SetRegValue(unsigned& address, unsigned& value);
  virtual QZ_STATE SetAttribute(int key, int value);
  virtual QZ_STATE SaveXYZ(const std::string& path, int point_type);
  virtual bool RegistCallback(SqFrameCallback callback, void* user);
  virtual void UnRegistCallback();
  virtual void RegisterStatusCallback(SqCameraStatusCallback callback, void* user);
  virtual void UnRegisterStatusCallback();
  virtual bool RegisterImuDataCallback(SqImuDataCallback callback, void* user);
  virtual void UnRegisterImuDataCallback();
  virtual bool RegisterMsopDataCallback(SqMsopDataCallback callback, void* user);
  virtual void UnRegisterMsopDataCallback();
  virtual bool SaveJsonConf();
  virtual bool IsConnected();
  virtual int GetDeviceType();
  virtual std::string& GetLastError();
  virtual int GetLastErrorCode();
  virtual int64_t get_close_time();
  virtual QZ_STATE SetParamPath(const std::string& path);
  virtual void SetPtp(std::shared_ptr<Ptp> ptp);

  // The device name that prefixes this interface's log lines.
  const std::string& device_name() const { return device_name_; }

 protected:
  // Stamps close_time_ with the wall clock in whole seconds since 1970.
  void StampCloseTime();

  std::string device_name_;
  int32_t device_type_ = 0;
  std::recursive_mutex api_mutex_;  // serialises public calls that need it
  std::string last_error_ = "success, no error.";
  std::string param_path_;
  std::string m_filter_file;
  std::string m_filter_func;
  std::string m_cap_file;
  std::string m_func_cap_file;
  std::atomic<bool> is_connected_{true};
  std::atomic<int32_t> image_error_count_{0};
  std::map<int, QzIntValueInfo> int_capability_;
  std::map<int, QzFloatValueInfo> float_capability_;
  std::map<int, int> feature_mode_;
  std::unordered_map<int, int> attributes_;
  std::mutex int_capability_mutex_;    // guards int_capability_
  std::mutex float_capability_mutex_;  // guards float_capability_
  std::mutex feature_mode_mutex_;      // guards feature_mode_
  RWCounter attributes_guard_;         // guards attributes_
  bool m_avoid_index = false;
  FrameInfo frame_info_{};
  FrameInfoExt frame_info_ext_{};
  SqFrameCallback frame_cb_ = nullptr;
  void* frame_user_ = nullptr;
  std::mutex status_mutex_;  // guards camera_status_, status_cb_, status_user_
  CameraStatus camera_status_{0, 0};
  SqCameraStatusCallback status_cb_ = nullptr;
  std::shared_ptr<Ptp> ptp_;
  void* status_user_ = nullptr;
  std::atomic<int64_t> close_time_{0};
};

// How a camera's network settings may be changed: 1 second family, 2 not at all, 0 the GigE way.
int GetSetIpKind(InterfaceBase& iface);

}  // namespace SQAPI
