// A scripted stand-in for SQAPI::DeviceGige behind SQAPI::InterfaceGige: the fields and members the
// interface reads, answers set by the test, and a record of every call. Features are written to the
// registers of the real feature-register map, so an id the camera has no register for fails here as
// it does on a camera. The contract suite (test_fake_device_gige.cpp) runs the same cases on this and
// on a real DeviceGige against the emulator.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device_gige.h"
#include "gige_registers.h"
#include "interface_gige.h"

namespace testutil {

class FakeDeviceGige : public SQAPI::DeviceGige {
 public:
  struct Call {
    std::string member;
    unsigned id = 0;  // feature id or address
    unsigned value = 0;
  };

  explicit FakeDeviceGige(int device_type = 2003) : DeviceGige(device_type, 0) {
    info.device_type = device_type;
    info.remoteip = "192.0.2.10";
    info.port = 3956;
    info.firmware_ver = "1.4.0.0_240315";
  }
  ~FakeDeviceGige() override = default;

  // Scripted state (set by the test before the interface uses it, or under mutex).
  std::mutex mutex;
  std::atomic<bool> opened{false};
  std::atomic<bool> started{false};
  QZ_STATE open_answer = QZ_SUCCESS;
  // The device record: with the 2-D encode type, the rotation, the sensor status bits and the
  // calibration values, as on the device object.
  SQAPI::DeviceInfo info;
  SQAPI::DeviceVersionFlags version_flags;
  std::map<int, unsigned> params;            // the parameter cache: feature id -> value
  std::map<unsigned, unsigned> registers;    // camera registers behind the features
  std::map<unsigned, std::string> memory;    // texts of device memory by address
  std::vector<int> refused_features;         // writes of these ids fail
  SQAPI::ImageSizeInfo image_size;
  bool image_size_answer = true;
  QZ_STATE frame_answer = QZ_E_TIME_OUT;
  std::map<int, SQAPI::Data> frames;         // handed out once each, by image type
  std::shared_ptr<SQAPI::H264Data> rgb_frame;  // the 2-D record get_rgb_data hands out once
  int last_error = 0;
  std::map<int, float> float_values;        // temperatures and the confidence by feature id
  std::string custom_id;
  std::vector<std::string> identity;         // mac, serial, camera id as last written
  std::vector<std::string> ipv4;             // address, mask, gateway as last written
  std::vector<int> roi;                      // x, y, right edge, bottom edge as last written

  std::vector<Call> Calls() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls_;
  }
  // The values written by enabled_capability for id, in order.
  std::vector<unsigned> Writes(int id) {
    std::vector<unsigned> values;
    for (const Call& c : Calls()) {
      if (c.member == "enabled_capability" && c.id == static_cast<unsigned>(id)) values.push_back(c.value);
    }
    return values;
  }

  QZ_STATE open(const std::string&, int&, const std::string&) override {
    Record("open", 0, 0);
    if (open_answer == QZ_SUCCESS) opened = true;
    return open_answer;
  }
  bool close() override {
    Record("close", 0, 0);
    opened = false;
    started = false;
    return true;
  }
  bool is_opened() const override { return opened; }
  bool is_started() const override { return started; }
  SQAPI::DeviceInfo device_info() const override { return info; }
  const SQAPI::DeviceVersionFlags* get_version_flags() const override { return &version_flags; }
  int get_last_error_code() const override { return last_error; }

  bool enabled_capability(int id, unsigned value) override {
    Record("enabled_capability", id, value);
    std::lock_guard<std::mutex> lock(mutex);
    uint32_t address = 0;
    if (!opened || !SQAPI::FindFeatureRegister(id, address)) return false;
    for (int refused : refused_features) {
      if (refused == id) return false;
    }
    registers[address] = value;
    params[id] = value;
    return true;
  }
  bool get_one_param(int id, unsigned& value, bool cached_only) override {
    Record("get_one_param", id, cached_only);
    std::lock_guard<std::mutex> lock(mutex);
    const auto cached = params.find(id);
    if (cached != params.end()) value = cached->second;
    if (cached_only) return cached != params.end();
    uint32_t address = 0;
    if (!opened || !SQAPI::FindFeatureRegister(id, address)) return cached != params.end();
    const auto reg = registers.find(address);
    if (reg == registers.end()) return false;
    value = reg->second;
    params[id] = reg->second;
    return cached != params.end();
  }
  QZ_STATE operate_register(const unsigned& address, unsigned& value, bool read) override {
    Record(read ? "read_register" : "write_register", address, value);
    std::lock_guard<std::mutex> lock(mutex);
    if (!opened) return QZ_E_NETWORK_ERROR;
    if (read) {
      value = registers[address];
    } else {
      registers[address] = value;
    }
    return QZ_SUCCESS;
  }
  bool operate_file_from_devmem(unsigned address, std::string& text, bool read) override {
    Record(read ? "read_memory" : "write_memory", address, static_cast<unsigned>(text.size()));
    std::lock_guard<std::mutex> lock(mutex);
    if (!opened) return false;
    if (!read) {
      // As the device object does: a text is written as exactly its bytes, so an empty one is refused.
      if (text.empty()) return false;
      memory[address] = text;
      return true;
    }
    const auto it = memory.find(address);
    if (it == memory.end()) return false;
    text = it->second;
    return true;
  }
  bool get_image_size(SQAPI::ImageSizeInfo& sizes, bool with_raw_info) override {
    Record("get_image_size", with_raw_info, 0);
    sizes = image_size;
    return opened && image_size_answer;
  }
  QZ_STATE start_stream() override {
    Record("start_stream", 0, 0);
    if (!opened) return QZ_E_DEVICE_NOT_CONNECTED;
    started = true;
    return QZ_SUCCESS;
  }
  bool stop_stream() override {
    Record("stop_stream", 0, 0);
    started = false;
    return true;
  }
  QZ_STATE get_one_frame(int timeout_ms) override {
    Record("get_one_frame", static_cast<unsigned>(timeout_ms), 0);
    if (!opened) return QZ_E_DEVICE_NOT_CONNECTED;
    if (!started) return QZ_E_FUNCTION_CALL_LOGIC_ERROR;
    return frame_answer;
  }
  bool get_img_data_ex(int type, SQAPI::Data& out) override {
    Record("get_img_data_ex", static_cast<unsigned>(type), 0);
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = frames.find(type);
    if (!opened || !started || it == frames.end()) return false;
    out = it->second;
    frames.erase(it);
    return true;
  }
  bool get_device_info_extend(bool force) override {
    Record("get_device_info_extend", force, 0);
    return opened;
  }
  float get_float_value(int id) override {
    Record("get_float_value", id, 0);
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = float_values.find(id);
    return it == float_values.end() ? -999.999f : it->second;
  }
  bool set_float_value(int id, float value) override {
    Record("set_float_value", id, static_cast<unsigned>(value));
    std::lock_guard<std::mutex> lock(mutex);
    if (!opened || id != QZ_FLOAT_CONFIDENCE) return false;
    float_values[id] = value;
    return true;
  }
  QZ_STATE operate_camera_intr(std::string& json, int unit, bool read) override {
    Record(read ? "read_camera_intr" : "write_camera_intr", static_cast<unsigned>(unit), 0);
    if (unit != 0 && unit != 1) return QZ_E_INPUT_ILLEGAL;
    return operate_file_from_devmem(unit == 0 ? SQAPI::reg::tof_rgb_intr_json_mem_addr
                                              : SQAPI::reg::tof_rgb_intr_json_mem_addr2,
                                    json, read)
               ? QZ_SUCCESS
               : QZ_E_NETWORK_ERROR;
  }
  bool get_custom_id(std::string& id) override {
    Record("get_custom_id", 0, 0);
    std::lock_guard<std::mutex> lock(mutex);
    id = custom_id;
    return opened;
  }
  bool set_custom_id(const std::string& id) override {
    Record("set_custom_id", 0, static_cast<unsigned>(id.size()));
    std::lock_guard<std::mutex> lock(mutex);
    custom_id = id;
    return opened;
  }
  bool set_camera_info(std::string mac, std::string sn, std::string camera_id) override {
    Record("set_camera_info", 0, 0);
    std::lock_guard<std::mutex> lock(mutex);
    identity = {mac, sn, camera_id};
    return opened;
  }
  bool set_camera_ipv4(std::string ip, std::string mask, std::string gateway) override {
    Record("set_camera_ipv4", 0, 0);
    std::lock_guard<std::mutex> lock(mutex);
    ipv4 = {ip, mask, gateway};
    return opened;
  }
  bool set_roi_offset(int x, int y, int right, int bottom) override {
    Record("set_roi_offset", 0, 0);
    std::lock_guard<std::mutex> lock(mutex);
    if (!opened || started) return false;
    roi = {x, y, right, bottom};
    return true;
  }
  bool get_rgb_data(SQAPI::H264Data** out, bool) override {
    Record("get_rgb_data", 0, 0);
    std::lock_guard<std::mutex> lock(mutex);
    if (!opened || !started || !rgb_frame) return false;
    rgb_taken_ = std::move(rgb_frame);
    *out = rgb_taken_.get();
    return true;
  }

 private:
  void Record(const char* member, unsigned id, unsigned value) {
    std::lock_guard<std::mutex> lock(mutex);
    calls_.push_back({member, id, value});
  }
  std::vector<Call> calls_;
  std::shared_ptr<SQAPI::H264Data> rgb_taken_;  // the record last handed out, alive until the next
};

// A factory that makes a new fake for every open and keeps the last one for the test.
struct FakeDeviceFactory {
  std::function<void(FakeDeviceGige&)> script;
  FakeDeviceGige* last = nullptr;

  SQAPI::DeviceGigeFactory Make() {
    return [this](int, int) {
      auto fake = std::make_unique<FakeDeviceGige>();
      if (script) script(*fake);
      last = fake.get();
      return std::unique_ptr<SQAPI::DeviceGige>(std::move(fake));
    };
  }
};

}  // namespace testutil
