// Camera: construction, open, close, streaming, the status callback, the framing switch and the
// one road of every typed SDK call (CmdValue).
#include "camera_wrapper.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include <cstring>

#include "main_window.h"
#include "message_log.h"
#include "text_tables.h"
#include "ui_language.h"
#include "viewer_settings.h"

namespace {

using namespace std::chrono_literals;

// Slices between checks of a worker's future; each miss pumps events or sleeps.
constexpr std::chrono::microseconds kOpenSlice{10};
constexpr std::chrono::microseconds kCallSlice{10000};

using camlink_answers::NotSupported;
// Success and "not supported" both count as good: neither sets last_error nor posts a failure.
bool GoodResult(int code) { return code == QZ_SUCCESS || NotSupported(code); }
// Codes −9 to −6 are posted at level 2 and every other failure at level 1, so −7 gives 2.
int FailureLevel(int code) { return code >= -9 && code <= -6 ? 2 : 1; }

// A fixed field may fill its array without a NUL; strnlen stops at the array's end.
QString FixedText(const char* field, size_t size) { return QString::fromUtf8(field, int(strnlen(field, size))); }

// False when no application object exists.
bool OnGuiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

}  // namespace

// Each byte outside 0–9, a–z, A–Z, '_' and '-' becomes '_', so "A1:b/2" gives "A1_b_2"; a
// multi-byte character becomes several underscores.
std::string FolderSafeId(const std::string& id) {
  std::string safe = id;
  for (char& c : safe) {
    const bool kept = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
    if (!kept) c = '_';
  }
  return safe;
}

// 0: no reload; 1: image attributes re-read after a successful write; 2: all device attributes
// re-read (see CmdValue). Ids not listed give 0.
int ParamReloadKind(int id) {
  static const std::map<int, int> kinds = {{1070, 1}, {1077, 1}, {1045, 1}, {1025, 1},
                                           {1076, 2}, {3016, 1}, {3106, 1}, {4008, 2}};
  const auto it = kinds.find(id);
  return it == kinds.end() ? 0 : it->second;
}

Camera::Camera(const QzDeviceInfo& info, MainWindow* window) : device_info(info), owner(window) {
  // Every slot gets an empty block before any frame can arrive.
  ResetResultBlocks();
}

Camera::~Camera() {
  if (opened) close();
  // alive drops after close, which ends any loop still waiting on it.
  reconnecting = false;
  alive = false;
}

QString Camera::CameraId() const { return FixedText(device_info.cameraid, sizeof device_info.cameraid); }

void Camera::Message(const QString& text, int level) const {
  if (owner != nullptr) owner->AddMessageToLabel(text, level);
}

void Camera::MessageWithId(const QString& text, int level) const { Message(text + ": " + CameraId(), level); }

QString Camera::ReadLabel(int id) const { return LanguageText("获取 ", "Get ") + ParamLabel(id); }
QString Camera::WriteLabel(int id) const { return LanguageText("设置 ", "Set ") + ParamLabel(id); }

// On the GUI thread pending events are processed so the window stays live during long calls; any
// other thread sleeps 1 ms.
void Camera::Pump(const char* place) const {
  if (OnGuiThread()) {
    WaitAndPumpEvents(owner, QString::fromLatin1(place));
  } else {
    std::this_thread::sleep_for(1ms);
  }
}

int Camera::AwaitWorker(std::future<int>& worker, std::chrono::microseconds slice, const char* place) const {
  while (worker.wait_for(slice) != std::future_status::ready) Pump(place);
  return worker.get();
}

// The holder id is set after locking and cleared before unlocking, so it names this thread only
// while this thread holds mode_lock.
bool Camera::ModeLockHeldHere() const { return mode_holder_.load() == std::this_thread::get_id(); }

// False only when alive turns false; nothing is held then, and the caller must not unlock.
bool Camera::LockModeWhilePumping() {
  while (alive) {
    if (mode_lock.try_lock()) {
      mode_holder_ = std::this_thread::get_id();
      return true;
    }
    Pump("mode_lock");
  }
  return false;
}

void Camera::LockModeBlocking() {
  mode_lock.lock();
  mode_holder_ = std::this_thread::get_id();
}

void Camera::UnlockMode() {
  mode_holder_ = std::thread::id();
  mode_lock.unlock();
}

void Camera::RefuseWhileModeHeld(const QString& what) const {
  Message(LanguageText("相机参数正在更新，操作失败: ", "Camera parameters are being updated, operation failed: ") + what,
          1);
}

// Capability lists for restricted access (access_mode 0), sent after open and after each
// reconnect.
void Camera::SendRestrictedLists() {
  std::vector<std::pair<int, int>> bools = {{3006, 1}, {3012, 1}};
  std::vector<std::pair<int, int>> ints;
  for (int id : {1090, 1091, 1093, 1094, 1095, 1092, 1011, 1012, 1013, 1014, 1065, 1018}) ints.emplace_back(id, 1);
  std::vector<std::pair<int, int>> floats = {{2001, 1}, {2008, 1}};
  SqSetCapability(handle(), bools, ints, floats);
}

// Sent with handle 0, not the camera's handle; true only on success.
bool Camera::SetPrivilege(int level) {
  int value = level;
  return SqSpecialControl(0, "QzSetPrivilege", &value) == QZ_SUCCESS;
}

bool Camera::open(int mode) {
  if (opened) return true;
  initialising = true;
  MessageWithId(LanguageText("正在打开相机", "Opening camera"), 0);

  // By serial number when the device record has one: two cameras may answer with one address.
  QzDeviceInfo fresh = device_info;
  const std::string serial = FixedText(device_info.serial_number, sizeof device_info.serial_number).toStdString();
  const std::string address = FixedText(device_info.ip, sizeof device_info.ip).toStdString();
  // 1 opens by address, 2 by serial.
  const int open_mode = serial.empty() ? 1 : 2;
  const std::string parameter = serial.empty() ? address : serial;
  // The worker fills a copy; fresh is captured by reference, which holds because AwaitWorker waits
  // until the worker ends.
  std::future<int> worker = std::async(std::launch::async, [&fresh, open_mode, parameter]() {
    SqHandle opened_handle = fresh.handle;
    const int v = SqOpenDevice(open_mode, parameter.c_str(), &opened_handle, &fresh);
    fresh.handle = opened_handle;
    return v;
  });
  const int v = AwaitWorker(worker, kOpenSlice, "open");
  // The data-fusion library warning still counts as open; it is posted further down.
  const bool sdk_open = v == QZ_SUCCESS || v == QZ_W_LOAD_DATAFUSELIB_ERROR;
  // device_info is replaced only when the SDK gave back a non-zero handle.
  if (sdk_open && fresh.handle != 0) device_info = fresh;
  opened = sdk_open;
  // alt_ccp 1 means restricted access (0), anything else full access (1), which RunOperation needs
  // for ROI.
  access_mode = device_info.alt_ccp == 1 ? 0 : 1;

  // opened is set first because CmdValue refuses every call on a camera not opened.
  const bool attributes = sdk_open && InitDeviceAttribute();
  if (!attributes) {
    Message(LanguageText("打开相机失败: ", "Opening camera failed: ") + StateText(v), FailureLevel(v));
    if (sdk_open) {
      // Opened in the SDK but unusable: closed again, so that a later open starts afresh.
      SqCloseDevice(handle());
      opened = false;
    }
    initialising = false;
    return false;
  }
  if (access_mode == 0) {
    SendRestrictedLists();
    Message(LanguageText("受限模式打开相机设备: ", "Opening camera restricted successful") + StateText(v), FailureLevel(v));
  }
  if (v == QZ_W_LOAD_DATAFUSELIB_ERROR) Message(StateText(v), 1);

  // SwitchFrameMode returns at once for an equal mode, so with mode 1 the frame callback is
  // registered here directly.
  if (frame_mode != mode) {
    SwitchFrameMode(mode);
  } else if (mode == 1) {
    SqRegisterFrameCallback(handle(), &Camera::OnFrame, this);
  }
  SqRegisterCameraStatusCallback(handle(), &Camera::OnStatus, this);
  Message(LanguageText("设备已开启", "Device Opened"), 0);

  // The save and parameter folders are named after the sanitised camera id and created now.
  const std::string id = FolderSafeId(CameraId().toStdString());
  save_dir = ViewerSettings::Instance().img_save_path() + "/" + id + "/";
  params_dir = "./params/" + id + "/";
  for (const std::string& dir : {save_dir, params_dir}) QDir().mkpath(QString::fromStdString(dir));

  initialising = false;
  reconnecting = false;
  frame_count = 0;
  error_frame_count = 0;
  return opened;
}

bool Camera::close() {
  if (!opened) return true;
  MessageWithId(LanguageText("正在关闭设备", "Close device"), 0);
  // streaming is cleared here without a stop call to the SDK.
  streaming = false;
  int level = 0;
  // Privilege level 0 is set before the callbacks are removed and the device closes; the frame
  // callback is unregistered only in frame mode 1, where it was registered.
  SqSpecialControl(0, "QzSetPrivilege", &level);
  SqUnregisterCameraStatusCallback(handle());
  if (frame_mode == 1) SqUnregisterFrameCallback(handle());
  SqCloseDevice(handle());
  opened = false;
  reconnecting = false;
  Message(LanguageText("设备已关闭", "Device closed"), 0);
  return true;
}

bool Camera::start() {
  // Opens on demand with the current frame mode; the outcome of that open is not checked here.
  if (!opened) open(frame_mode);
  // While reconnecting, the current streaming state is returned unchanged.
  if (reconnecting) {
    MessageWithId(LanguageText("设备重连中，启流失败", "Device reconnection, start flow failed"), 1);
    return streaming;
  }
  if (streaming) return true;
  {
    // Old images and blocks are cleared under frame_lock, so nothing from before this start is
    // handed out.
    std::lock_guard<std::mutex> lock(frame_lock);
    ResetResultBlocks();
    depth_image.release();
    amp_image.release();
    rgb_image.release();
    xyz_image.release();
  }
  MessageWithId(LanguageText("正在启流", "Starting stream"), 0);
  const SqHandle h = handle();
  std::future<int> worker = std::async(std::launch::async, [h]() { return int(SqStartStream(h)); });
  const int f = AwaitWorker(worker, kOpenSlice, "start");
  if (f != QZ_SUCCESS) {
    Message(LanguageText("设备启流失败: ", "Device startup failure: ") + StateText(f), FailureLevel(f));
    return streaming;
  }
  streaming = true;
  if (ModeLockHeldHere()) {
    // An attribute re-read further out on this thread holds mode_lock; it marks the attributes
    // ready when it ends.
    Message(LanguageText("设备启流成功", "Device startup successful"), 0);
    return streaming;
  }
  // Taking and releasing mode_lock waits for any attribute re-read on another thread to end before
  // the attributes count as ready again.
  attributes_ready = false;
  if (LockModeWhilePumping()) UnlockMode();
  attributes_ready = true;
  Message(LanguageText("设备启流成功", "Device startup successful"), 0);
  return streaming;
}

bool Camera::stop() {
  if (!streaming) return true;
  MessageWithId(LanguageText("正在停流", "Stopping stream"), 0);
  const SqHandle h = handle();
  std::future<int> worker = std::async(std::launch::async, [h]() { return int(SqStopStream(h)); });
  // The SDK result is ignored; stop always reports true.
  AwaitWorker(worker, kOpenSlice, "stop");
  Message(LanguageText("设备已停止取流", "The device has stopped streaming"), 0);
  streaming = false;
  return true;
}

void Camera::SwitchFrameMode(int mode) {
  if (mode == frame_mode) return;
  if (ModeLockHeldHere()) {
    RefuseWhileModeHeld(LanguageText("切换取图模式", "Switch frame mode"));
    return;
  }
  // Held while the callback changes, so no reload in CmdValue runs at the same time.
  LockModeBlocking();
  frame_mode = mode;
  // Only mode 1 uses the callback; any other mode unregisters it, and OnFrame also drops frames in
  // mode 0.
  if (mode == 1) {
    SqRegisterFrameCallback(handle(), &Camera::OnFrame, this);
  } else {
    SqUnregisterFrameCallback(handle());
  }
  UnlockMode();
}

void Camera::OnStatus(CameraStatus* status, void* context) {
  if (status == nullptr || context == nullptr) return;
  Camera* camera = static_cast<Camera*>(context);
  // Status 3 marks the camera reconnecting, which makes CmdValue refuse every call. Status 4
  // resends the restricted lists, re-reads every attribute with initialising set and tells the
  // window. Any other status just clears reconnecting.
  switch (status->camera_status) {
    case 3:
      camera->reconnecting = true;
      camera->Message(LanguageText("设备重连中: ", "Device reconnection in progress: ") + camera->CameraId(), 1);
      break;
    case 4:
      if (camera->access_mode == 0) camera->SendRestrictedLists();
      camera->reconnecting = false;
      camera->initialising = true;
      camera->InitDeviceAttribute();
      camera->initialising = false;
      if (camera->owner != nullptr) emit camera->owner->CameraReconnectS(camera->handle());
      camera->Message(LanguageText("设备重连成功: ", "Device reconnected successfully: ") + camera->CameraId(), -1);
      break;
    default:
      camera->reconnecting = false;
      break;
  }
}

// Every typed SDK call goes this way: the operation runs on a worker thread while this thread
// pumps until it ends.
bool Camera::CmdValue(int* id, QString label, int op, void* data1, void* data2) {
  if (reconnecting) return false;
  if (!opened) {
    SqLog(("camera not open, ignore " + std::to_string(*id)).c_str());
    return false;
  }
  // Writes and commands (op above 3) on ids in the reload table, and every ROI (op 12), hold
  // mode_lock; ROI reloads nothing here (kind 0). Reads (ops 0–3) never reload, which is why the
  // re-reads below may run while mode_lock is held.
  const bool reload = op == 12 || (op > 3 && ParamReloadKind(*id) != 0);
  const int kind = op == 12 ? 0 : ParamReloadKind(*id);
  bool holding_mode = false;
  if (reload) {
    // Taking mode_lock again on the thread that already holds it is refused with a message.
    if (ModeLockHeldHere()) {
      RefuseWhileModeHeld(label);
      return false;
    }
    attributes_ready = false;
    holding_mode = LockModeWhilePumping();
  }
  // The worker captures by reference, which holds because AwaitWorker waits for it to end.
  std::future<int> worker = std::async(std::launch::async, [&]() { return CallWorker(id, label, op, data1, data2); });
  const int result = AwaitWorker(worker, kCallSlice, "CmdValue");
  if (reload) {
    // Example: SetIntValue(1070, v) is op 4 with kind 1, so a successful write re-reads the image
    // attributes before mode_lock is released.
    if (result == QZ_SUCCESS && kind == 1) GetImageAttribute();
    if (result == QZ_SUCCESS && kind == 2) InitDeviceAttribute();
    if (holding_mode) UnlockMode();
    attributes_ready = true;
  }
  // "Not supported" gives false here, though CallWorker does not count it as a failure.
  return result == QZ_SUCCESS;
}

int Camera::CallWorker(int* id, const QString& label, int op, void* data1, void* data2) {
  // During reconnection only a call made while initialising may reach the SDK.
  if (reconnecting && !initialising) return QZ_ERROR;
  bool locked = false;
  // call_lock lets one worker at a time into the SDK; the wait gives up once alive turns false,
  // and the call then runs without the lock.
  while (alive && !(locked = call_lock.try_lock_for(10ms))) {
  }
  const bool show = !label.isEmpty();
  // Progress and success are posted only for writes and commands with a label.
  if (op > 3 && show) Message(LanguageText("正在", "Now ") + label, 0);
  const int result = RunOperation(id, op, data1, data2);
  if (!GoodResult(result)) {
    // last_error keeps the latest real failure and is never reset here, so callers clear it before
    // a batch of reads.
    last_error = result;
    if (show) Message(label + LanguageText(" 失败:", " Failed:") + StateText(result), FailureLevel(result));
  } else if (op > 3 && show) {
    Message(NotSupported(result) ? label + LanguageText(": 不支持此功能", ": This feature is not supported")
                                 : label + LanguageText(" 成功", " Success"),
            0);
  }
  if (locked) call_lock.unlock();
  return result;
}

// Op codes: 0–3 read int, float, bool and text into data1, 4–7 write them, 8 reads a pointer into
// data2, 10 command, 11 special control, 12 ROI, 13 upload, 14 last error code into *id, 15
// register access.
int Camera::RunOperation(int* id, int op, void* data1, void* data2) {
  const SqHandle h = handle();
  int r = QZ_ERROR;
  switch (op) {
    case 0: {
      auto* record = static_cast<QzIntValueInfo*>(data1);
      r = SqGetIntValue(h, *id, record);
      if (NotSupported(r)) record->set_enable = false;
      break;
    }
    case 1: {
      auto* record = static_cast<QzFloatValueInfo*>(data1);
      r = SqGetFloatValue(h, *id, record);
      if (NotSupported(r)) record->set_enable = false;
      break;
    }
    case 2: {
      bool b = false;
      // Bools come back in data1 as 0 or 1, or 2 when unsupported.
      r = SqGetBoolValue(h, *id, &b);
      *static_cast<int*>(data1) = NotSupported(r) ? 2 : (b ? 1 : 0);
      break;
    }
    case 3: {
      char* text = nullptr;
      r = SqGetStringValue(h, *id, &text);
      auto* out = static_cast<QString*>(data1);
      *out = text != nullptr ? QString::fromUtf8(text) : QString();
      // Unsupported texts are replaced by kNotSupportedText.
      if (NotSupported(r)) *out = QString::fromLatin1(kNotSupportedText);
      break;
    }
    case 4: r = SqSetIntValue(h, *id, *static_cast<int*>(data1)); break;
    case 5: r = SqSetFloatValue(h, *id, *static_cast<float*>(data1)); break;
    case 6: r = SqSetBoolValue(h, *id, *static_cast<bool*>(data1)); break;
    // Camlink's texts are UTF-8 both ways on this system.
    case 7: r = SqSetStringValue(h, *id, static_cast<QString*>(data1)->toUtf8().constData()); break;
    case 8: r = SqGetPtrValue(h, *id, static_cast<void**>(data2)); break;
    case 10: r = SqSetCmd(h, *id); break;
    case 11:
      // data2 points at the caller's value pointer; the SDK code also goes back through *id, which
      // is how SpecialControl gets it.
      r = SqSpecialControl(h, static_cast<const char*>(data1), *static_cast<void**>(data2));
      *id = r;
      break;
    case 12: {
      const int* roi = static_cast<const int*>(data1);
      // Restricted access refuses the ROI as not supported.
      r = access_mode == 1 ? SqSetROI(h, roi[0], roi[1], roi[2], roi[3], roi[4]) : QZ_E_NOT_SUPPORT;
      break;
    }
    case 13: r = SqUpLoadFiles(h, *static_cast<const std::vector<std::string>*>(data1), *id); break;
    case 14: {
      int code = 0;
      r = SqGetLastErrorCode(h, &code);
      *id = code;
      break;
    }
    case 15: {
      int* reg = static_cast<int*>(data1);
      unsigned address = static_cast<unsigned>(reg[2]);
      unsigned value = static_cast<unsigned>(reg[3]);
      // Address and value are written back into the record after the call, so a read returns its
      // value in reg[3].
      r = SqOperCustomReg(h, reg[0], reg[1], address, value);
      reg[2] = static_cast<int>(address);
      reg[3] = static_cast<int>(value);
      break;
    }
    default: break;  // 9 and unknown operations call nothing
  }
  return r;
}
