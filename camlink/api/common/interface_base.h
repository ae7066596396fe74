// The per-device object behind a handle. Every operation has a body here: the "not supported"
// answers of an implementation that lacks the feature. The order of the virtual operations is the
// slot order of the device contract.
//
// Threads that meet in an interface: the callers of the exports (any number at once, through the
// registry), the interface's own worker threads (the sync-frame thread calls the frame callback,
// the status thread the status callback) and the device object's threads (reconnection, stream
// receivers), which come in through the callbacks the interface binds at open. Each field below
// says who writes it, who reads it and what guards it. "Set at open" means: written by the open
// before any worker thread of this interface or its device starts, read-only while they run.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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
  // A copy of the last-error text, taken under its lock.
  virtual std::string GetLastError();
  virtual int GetLastErrorCode();
  virtual int64_t get_close_time();
  virtual QZ_STATE SetParamPath(const std::string& path);
  virtual void SetPtp(std::shared_ptr<Ptp> ptp);

  // The device name that prefixes this interface's log lines.
  const std::string& device_name() const { return device_name_; }

 protected:
  // Stamps close_time_ with the wall clock in whole seconds since 1970.
  void StampCloseTime();
  // Replaces the last-error text (any thread).
  void SetLastError(std::string text);

  // The frame callback and its user pointer, always taken and changed as one pair.
  struct FrameCallback {
    SqFrameCallback callback = nullptr;
    void* user = nullptr;
  };
  // Stores (or, with nulls, clears) the pair: RegistCallback, UnRegistCallback, Close, the open. It
  // returns once every call of the earlier pair in flight on other threads has returned (a call on
  // the calling thread, which changes the pair from inside the callback, is not waited for).
  void SetFrameCallback(SqFrameCallback callback, void* user);
  // A copy of the pair: whether one is registered.
  FrameCallback GetFrameCallback();
  // Calls the registered callback, if any, with frame on the calling thread and no lock held.
  void CallFrameCallback(FrameInfo* frame);

  // Set at open (and never by the refresh after a reconnection); read by the log lines of every
  // thread.
  std::string device_name_;
  int32_t device_type_ = 0;
  // Serialises public calls that need it. Never held while a callback runs or a worker thread is
  // joined, so a worker thread may take it.
  std::recursive_mutex api_mutex_;
  // Written by the open, SetParamPath and the text commands, read by API calls: under api_mutex_.
  std::string param_path_;
  // The camera's filter text and its filter_func member: under the implementation's filter lock.
  std::string m_filter_file;
  std::string m_filter_func;
  // Capability texts and the avoid-index flag: written by the capability build (the open, or the
  // refresh after a reconnection on the reconnection thread), read by API calls: under api_mutex_.
  std::string m_cap_file;
  std::string m_func_cap_file;
  // Cleared by the reconnection callback (reconnection thread) and set again by it and by the open;
  // read by every guard check.
  std::atomic<bool> is_connected_{true};
  std::atomic<int32_t> image_error_count_{0};  // counted by the frame split, read by API calls
  // Built by the open or the refresh after a reconnection, read and written by API calls: each map
  // only under its own mutex, for one lookup or change at a time. Where two are held at once, the
  // feature-mode lock comes before the int-map lock.
  std::map<int, QzIntValueInfo> int_capability_;
  std::map<int, QzFloatValueInfo> float_capability_;
  std::map<int, int> feature_mode_;
  std::unordered_map<int, int> attributes_;
  std::mutex int_capability_mutex_;    // guards int_capability_
  std::mutex float_capability_mutex_;  // guards float_capability_
  std::mutex feature_mode_mutex_;      // guards feature_mode_
  RWCounter attributes_guard_;         // guards attributes_: readers GetAttribute, writer SetAttribute
  bool m_avoid_index = false;          // under api_mutex_, with m_func_cap_file
  // The frame record: filled in place under api_mutex_ by the fetch (sync-frame thread or an API
  // thread); the frame callback reads it on the filling thread after the lock is released.
  FrameInfo frame_info_{};
  FrameInfoExt frame_info_ext_{};
  // The status record and the status callback pair. Start, Stop, the open, Close and the reconnection
  // callback write the status under status_mutex_; the status thread copies record, callback and
  // user under it and calls the callback after releasing it, so a callback may unregister itself or
  // close the device (UnRegisterStatusCallback does not join the status thread from that thread).
  std::mutex status_mutex_;  // guards camera_status_, status_cb_, status_user_
  CameraStatus camera_status_{0, 0};
  SqCameraStatusCallback status_cb_ = nullptr;
  std::shared_ptr<Ptp> ptp_;  // kept by SetPtp (registry, at open): under api_mutex_
  void* status_user_ = nullptr;
  std::atomic<int64_t> close_time_{0};  // written by Close, read by the registry's collector

 private:
  std::mutex last_error_mutex_;  // guards last_error_
  std::string last_error_ = "success, no error.";
  std::mutex frame_cb_mutex_;  // guards frame_cb_, frame_user_ and frame_cb_threads_
  SqFrameCallback frame_cb_ = nullptr;
  void* frame_user_ = nullptr;
  // The threads inside a call of the frame callback, once per call; frame_cb_done_ tells a waiting
  // SetFrameCallback that one returned.
  std::vector<std::thread::id> frame_cb_threads_;
  std::condition_variable frame_cb_done_;
};

// How a camera's network settings may be changed: 1 second family, 2 not at all, 0 the GigE way.
int GetSetIpKind(InterfaceBase& iface);

}  // namespace SQAPI
