// A device interface for registry and export tests: records calls, answers what the test sets.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "interface_base.h"

namespace testutil {

class FakeInterface : public SQAPI::InterfaceBase {
 public:
  explicit FakeInterface(std::atomic<bool>* destroyed = nullptr) : destroyed_(destroyed) {
    device_name_ = "camera_fake";
  }
  ~FakeInterface() override {
    if (destroyed_ != nullptr) *destroyed_ = true;
  }

  bool IsOpened() override { return opened; }
  void Close() override {
    if (closes.fetch_add(1) == 0) close_gate_.Pass();
    opened = false;
    StampCloseTime();
    calls.push_back("Close");
  }
  QZ_STATE Start() override {
    calls.push_back("Start");
    return start_result;
  }
  void Stop() override { calls.push_back("Stop"); }
  QZ_STATE SetIntValue(int id, int value) override {
    calls.push_back("SetIntValue " + std::to_string(id) + " " + std::to_string(value));
    return QZ_SUCCESS;
  }
  QZ_STATE SpecialControl(const std::string& command, void*) override {
    calls.push_back("SpecialControl " + command);
    return QZ_SUCCESS;
  }
  int GetLastErrorCode() override { return -6; }
  QZ_STATE OperCustomMem(int write_or_read, unsigned start_addr, unsigned char** data, unsigned& size,
                         bool user_data) override {
    calls.push_back("OperCustomMem " + std::to_string(write_or_read) + " " + std::to_string(start_addr) + " " +
                    std::to_string(size) + " " + std::to_string(user_data));
    if (write_or_read == 0) {
      buffer.assign(size, 0x5A);
      *data = buffer.data();
    }
    return QZ_SUCCESS;
  }

  // Blocks inside SetCmd until Release(), so a test can act while a call is running.
  QZ_STATE SetCmd(int) override {
    cmd_gate_.Pass();
    return QZ_SUCCESS;
  }
  void WaitInCall() { cmd_gate_.WaitInCall(); }
  void Release() { cmd_gate_.Release(); }

  // Holds the first Close inside the call until ReleaseClose(), so a test can act while it runs.
  void HoldClose() { close_gate_.Hold(); }
  void WaitInClose() { close_gate_.WaitInCall(); }
  void ReleaseClose() { close_gate_.Release(); }

  // Capability maps, for the base's SetCapabilityList.
  std::map<int, QzIntValueInfo>& ints() { return int_capability_; }
  std::map<int, QzFloatValueInfo>& floats() { return float_capability_; }
  std::map<int, int>& modes() { return feature_mode_; }
  void set_last_error(const std::string& e) { SetLastError(e); }
  void set_type(int type) { device_type_ = type; }

  std::atomic<bool> opened{true};
  std::atomic<int> closes{0};
  QZ_STATE start_result = QZ_SUCCESS;
  std::vector<std::string> calls;
  std::vector<unsigned char> buffer;

 private:
  // Lets a call pass at once, or holds it inside until Release().
  class CallGate {
   public:
    explicit CallGate(bool held) : held_(held) {}
    void Hold() {
      std::lock_guard<std::mutex> lock(m_);
      held_ = true;
    }
    void Pass() {
      std::unique_lock<std::mutex> lock(m_);
      in_call_ = true;
      cv_.notify_all();
      cv_.wait(lock, [this] { return !held_; });
    }
    void WaitInCall() {
      std::unique_lock<std::mutex> lock(m_);
      cv_.wait(lock, [this] { return in_call_; });
    }
    void Release() {
      std::lock_guard<std::mutex> lock(m_);
      held_ = false;
      cv_.notify_all();
    }

   private:
    std::mutex m_;
    std::condition_variable cv_;
    bool held_;
    bool in_call_ = false;
  };

  std::atomic<bool>* destroyed_;
  CallGate cmd_gate_{true};
  CallGate close_gate_{false};
};

}  // namespace testutil
