// GVSP datagram sequences (every payload type, standard and extended ids) through the receiver's
// assembly, the hand-over of the completed frames and the interface's frame split. The first byte
// gives the camera's 2-D encode type and the algorithm mode, the rest is the datagram sequence. The
// split runs on an interface opened on a scripted device, which hands over the frames received here.
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>

#include "device_gige.h"
#include "device_gige_test_access.h"
#include "fake_device_gige.h"
#include "fuzz_support.h"
#include "interface_gige.h"
#include "qz_camera_features.h"

namespace {

using Access = SQAPI::DeviceGigeTestAccess;

constexpr int kTypes[] = {SQAPI::IMAGE_TYPE_DEPTH, SQAPI::IMAGE_TYPE_AMP, SQAPI::IMAGE_TYPE_RGB,
                          SQAPI::IMAGE_TYPE_ALGOR};

struct Split {
  testutil::FakeDeviceFactory factory;
  SQAPI::InterfaceGige camera{factory.Make()};
  testutil::FakeDeviceGige* fake = nullptr;
  Split() {
    int port = 3956;
    QZ_DEVICE_TYPE type = 0;
    std::string local = "127.0.0.1", ip = "192.0.2.10";
    camera.OpenDevice(ip, port, type, local, false, 0);
    fake = factory.last;
    if (fake == nullptr) std::abort();
    fake->started = true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietLog();
  static SQAPI::DeviceGige device(0, 0);
  static Split split;
  static const bool ready = [] {
    Access::SetOpened(device, true);
    Access::SetStarted(device, true);
    device.init_params_list({{QZ_INT_3D_FPS, 1000}, {QZ_INT_RGB_FPS, 1000}, {QZ_INT_TRIGGER_MODE, 1}});
    return true;
  }();
  (void)ready;
  if (size < 1) return 0;
  SQAPI::GvspReceiver& receiver = Access::Receiver(device);
  receiver.clear_rings();
  Access::Info(device).rgb_enc_type = data[0] & 0x07;
  uint64_t published[8] = {0};
  for (int type : kTypes) published[type] = receiver.wait_slot(type).published;

  SQAPI::GvspRecvState state;
  for (const std::string& d : fuzz::Datagrams(data + 1, size - 1)) {
    receiver.deal_gvsp_data(state, d.data(), static_cast<int>(d.size()));
  }
  receiver.deal_gvsp_data(state, nullptr, 0);

  // Hand-over of the types that completed a frame, then the split of what was handed over.
  bool fresh[8] = {false};
  bool any = false;
  for (int type : kTypes) {
    fresh[type] = receiver.wait_slot(type).published != published[type];
    any = any || fresh[type];
  }
  if (!any) return 0;
  Access::SetStreams(device, fresh[SQAPI::IMAGE_TYPE_DEPTH], fresh[SQAPI::IMAGE_TYPE_AMP], fresh[SQAPI::IMAGE_TYPE_RGB],
                     fresh[SQAPI::IMAGE_TYPE_ALGOR]);
  device.get_one_frame(0);
  {
    std::lock_guard<std::mutex> lock(split.fake->mutex);
    split.fake->frames.clear();
    split.fake->params[QZ_BOOL_ENABLE_3D_DEPTH_STREAM] = fresh[SQAPI::IMAGE_TYPE_DEPTH];
    split.fake->params[QZ_BOOL_ENABLE_3D_AMP_STREAM] = fresh[SQAPI::IMAGE_TYPE_AMP];
    split.fake->params[QZ_BOOL_ENABLE_2D_STREAM] = fresh[SQAPI::IMAGE_TYPE_RGB];
    split.fake->params[QZ_INT_ALGORITHM_MODE] = fresh[SQAPI::IMAGE_TYPE_ALGOR] ? (data[0] >> 3) % 5 : 0;
    for (int type : kTypes) {
      SQAPI::Data frame;
      if (fresh[type] && device.get_img_data_ex(type, frame)) split.fake->frames[type] = std::move(frame);
    }
  }
  split.camera.partitionData();
  return 0;
}
