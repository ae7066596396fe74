// Camera: cached typed reads, writes with read-back, commands, text commands, uploads, register
// access, region of interest, stream enabling, the IP change and the bulk attribute reads.
#include "camera_wrapper.h"

#include <QHostAddress>

#include "message_log.h"
#include "text_tables.h"
#include "ui_language.h"

namespace {

using camlink_answers::NotSupported;

// Passes of GetImageAttribute before it gives up.
constexpr int kImageAttributePasses = 5;

}  // namespace

// Mirrors the image-size and format ids into plain fields every time GetIntValue returns, whether
// the entry was cached or fresh.
void Camera::KeepIntAttribute(int id, int value) {
  switch (id) {
    case 1021: depth_width = value; break;
    case 1022: depth_height = value; break;
    case 1026: depth_type = value; break;
    case 1031: amp_channels = value; break;
    case 1035: amp_type = value; break;
    case 1041: rgb_width = value; break;
    case 1042: rgb_height = value; break;
    case 1046: rgb_channels = value; break;
    case 1047: rgb_type = value; break;
    case 1752: origin_width = value; break;
    case 1753: origin_height = value; break;
    default: break;
  }
}

// Values follow the bool cache: 0 off, 1 on, 2 unsupported or failed, so a failed read also marks
// the stream unsupported.
void Camera::KeepBoolFlags(int id, int value) {
  switch (id) {
    case 3002:
      depth_on = value == 1;
      depth_supported = value != 2;
      break;
    case 3003:
      amp_on = value == 1;
      amp_supported = value != 2;
      break;
    case 3011:
      rgb_on = value == 1;
      rgb_supported = value != 2;
      break;
    case 3020: sync_frame = value == 1; break;
    default: break;
  }
}

// The reads fill a copy of the cache entry on the worker and store it afterwards, so that no other
// thread ever sees an entry half written.
QzIntValueInfo Camera::GetIntValue(int id, bool refresh) {
  // A refresh or a cache miss asks the SDK; the entry is stored even after a failure, so later
  // unrefreshed calls return the failed entry without asking again.
  QzIntValueInfo entry{};
  if (!FindCached(int_cache, id, &entry) || refresh) {
    // "Not supported" already clears set_enable in RunOperation; any other failure clears it here.
    if (!CmdValue(&id, ReadLabel(id), 0, &entry, nullptr) && !NotSupported(last_error)) entry.set_enable = false;
    StoreCached(int_cache, id, entry);
  }
  KeepIntAttribute(id, entry.cur_value);
  return entry;
}

QzFloatValueInfo Camera::GetFloatValue(int id, bool refresh) {
  QzFloatValueInfo entry{};
  if (!FindCached(float_cache, id, &entry) || refresh) {
    if (!CmdValue(&id, ReadLabel(id), 1, &entry, nullptr) && !NotSupported(last_error)) entry.set_enable = false;
    StoreCached(float_cache, id, entry);
  }
  return entry;
}

int Camera::GetBoolValue(int id, bool refresh) {
  int value = 0;
  if (!FindCached(bool_cache, id, &value) || refresh) {
    // A failed read other than "not supported" is cached as 2, the same as unsupported.
    if (!CmdValue(&id, ReadLabel(id), 2, &value, nullptr) && !NotSupported(last_error)) value = 2;
    StoreCached(bool_cache, id, value);
  }
  KeepBoolFlags(id, value);
  return value;
}

QString Camera::GetStringValue(int id, bool refresh) {
  QString text;
  if (!FindCached(string_cache, id, &text) || refresh) {
    // The text is cached whatever the read returned.
    CmdValue(&id, ReadLabel(id), 3, &text, nullptr);
    StoreCached(string_cache, id, text);
  }
  return text;
}

void* Camera::GetPtrValue(int id, bool quiet) {
  void* pointer = nullptr;
  // Pointers bypass the caches and are fetched on each call; quiet passes an empty label, which
  // keeps CallWorker from posting messages. Null on any failure.
  if (!CmdValue(&id, quiet ? QString() : ReadLabel(id), 8, nullptr, &pointer)) return nullptr;
  return pointer;
}

bool Camera::SetIntValue(int id, int value) {
  // For ids in ParamReloadKind's table CmdValue also re-reads attributes; the read-back then
  // refreshes this id's cache entry and KeepIntAttribute.
  const bool ok = CmdValue(&id, WriteLabel(id), 4, &value, nullptr);
  if (ok) GetIntValue(id, true);
  return ok;
}

bool Camera::SetFloatValue(int id, float value) {
  const bool ok = CmdValue(&id, WriteLabel(id), 5, &value, nullptr);
  if (ok) GetFloatValue(id, true);
  return ok;
}

bool Camera::SetBoolValue(int id, bool value) {
  const bool ok = CmdValue(&id, WriteLabel(id), 6, &value, nullptr);
  if (ok) GetBoolValue(id, true);
  return ok;
}

bool Camera::SetStringValue(int id, QString text) {
  const bool ok = CmdValue(&id, WriteLabel(id), 7, &text, nullptr);
  // The filter and application texts are read back either way: the camera may have taken part of them.
  if (ok || id == 4004 || id == 4005) GetStringValue(id, true);
  return ok;
}

// Commands are op 10, so ids in the reload table trigger their re-read as well.
bool Camera::Command(int id) { return CmdValue(&id, WriteLabel(id), 10, nullptr, nullptr); }
bool Camera::SoftTrigger() { return Command(5008); }
bool Camera::ResetParam() { return Command(5007); }
bool Camera::RestartDevice() { return Command(5003); }

void Camera::CollectOnce() {
  // Sent straight to the SDK, in frame mode 1 only, without CmdValue's checks, messages or locks.
  if (frame_mode == 1) SqSetCmd(handle(), 5001);
}

int Camera::SpecialControl(const char* command, void* value) {
  const QString label = CommandLabel(QString::fromUtf8(command));
  int result = 0;
  void* pointer = value;
  // The SDK code comes back through result, which RunOperation writes for op 11; value reaches the
  // SDK through the pointer variable.
  if (!CmdValue(&result, label, 11, const_cast<char*>(command), &pointer) && result == QZ_SUCCESS) {
    // Refused before the SDK was asked: a refusal, never a success.
    result = reconnecting ? QZ_E_RECONNECTING : QZ_E_DEVICE_NOT_CONNECTED;
  }
  return result;
}

bool Camera::UpLoadFiles(QStringList files, int type) {
  std::vector<std::string> paths;
  for (const QString& file : files) paths.push_back(file.toUtf8().toStdString());
  // Only the local copy is emptied.
  files.clear();
  // type travels in the id slot; RunOperation passes it to the SDK as the upload type.
  return CmdValue(&type, LanguageText("上传文件: ", " UpLoadFiles: "), 13, &paths, nullptr);
}

void Camera::OperCustomReg(int sensor_type, bool write, unsigned address, unsigned* value) {
  const QString label = (write ? LanguageText("设置 ", "Set ") : LanguageText("获取 ", "Get ")) +
                        LanguageText("寄存器值", "Register value");
  // Layout read by RunOperation's op 15: sensor, write flag, address, value. Id 0 is not in the
  // reload table, so no re-read follows.
  int record[4] = {sensor_type, write ? 1 : 0, static_cast<int>(address), static_cast<int>(value != nullptr ? *value : 0)};
  int id = 0;
  CmdValue(&id, label, 15, record, nullptr);
  // A read gets its value back through record[3].
  if (!write && value != nullptr) *value = static_cast<unsigned>(record[3]);
}

bool Camera::SetROI(int offset_x, int offset_y, int width, int height, int image) {
  Message(QString("ROI: %1,%2,%3,%4").arg(offset_x).arg(offset_y).arg(width).arg(height), 0);
  int record[5] = {offset_x, offset_y, width, height, image};
  // With op 12 CmdValue always holds mode_lock but reloads nothing itself; the image attributes
  // are re-read here once CmdValue has released it. Restricted access refuses the ROI as not
  // supported.
  int id = offset_x;
  const bool ok = CmdValue(&id, LanguageText("设置ROI", "Set ROI"), 12, record, nullptr);
  if (ok) GetImageAttribute();
  return ok;
}

bool Camera::EnableStream(int stream, bool on) {
  // Refuses on a thread that already holds mode_lock rather than taking it a second time.
  if (ModeLockHeldHere()) {
    RefuseWhileModeHeld(LanguageText("开关数据流", "Enable stream"));
    return false;
  }
  // Image reads return nothing while streams switch.
  attributes_ready = false;
  LockModeBlocking();
  bool ok = true;
  const auto toggle = [&](int id, std::atomic<bool>& flag, bool wanted) {
    // A stream already in the wanted state is left alone and does not change ok; otherwise the
    // flag is taken from the cache that the write's read-back refreshed.
    if (flag == wanted) return;
    ok = SetBoolValue(id, wanted);
    flag = GetBoolValue(id, false) != 0;
  };
  // None of 3002, 3003 or 3011 is in the reload table, so these writes do not meet CmdValue's
  // refusal while mode_lock is held here.
  switch (stream) {
    case 0: toggle(3002, depth_on, on); break;
    case 1: toggle(3003, amp_on, on); break;
    case 2: toggle(3011, rgb_on, on); break;
    // Stream 3 can only turn depth on; off does nothing.
    case 3:
      if (on) toggle(3002, depth_on, true);
      break;
    default: break;
  }
  UnlockMode();
  attributes_ready = true;
  return ok;
}

bool Camera::ModifyIp(QString ip, QString netmask, QString gateway) {
  if (reconnecting) {
    Message(LanguageText("设备重连中，操作失败: ", "Device reconnection, operation failed: ") +
                LanguageText("修改IP ", "Modify IP "),
            1);
    return false;
  }
  QHostAddress address;
  if (address.setAddress(ip) && address.protocol() == QAbstractSocket::IPv4Protocol &&
      (address.toIPv4Address() & 0xFFu) == 1u) {
    Message(LanguageText("网关IP地址不允许设置", "The gateway IP address cannot be set"), 1);
    return false;
  }
  const QByteArray ip_text = ip.toUtf8(), mask_text = netmask.toUtf8(), gateway_text = gateway.toUtf8();
  // Goes straight to the SDK, not through CmdValue.
  return SqSetCameraIp(handle(), ip_text.constData(), mask_text.constData(), gateway_text.constData()) == QZ_SUCCESS;
}

bool Camera::GetImageAttribute() {
  MessageWithId(LanguageText("正在重新获取图像属性", "Retrieving image properties"), 0);
  attributes_ready = false;
  bool done = false;
  // Up to five passes, each resetting last_error and reading the thirteen ids in order until the
  // first failure; "not supported" never sets last_error, so it does not fail a pass. Later passes
  // pump events or sleep first, and the loop ends early once the camera stops being alive.
  for (int pass = 0; pass < kImageAttributePasses && alive && !done; ++pass) {
    if (pass > 0) Pump("GetImageAttribute");
    last_error = 0;
    for (int id : {1023, 1024, 1042, 1041, 1046, 1047, 1022, 1021, 1035, 1031, 1026, 1512, 1513}) {
      GetIntValue(id, true);
      if (last_error != 0) break;
    }
    if (last_error != 0) continue;
    GetBoolValue(3015, true);
    done = last_error == 0;
  }
  // Marked ready even after a failure, so readers are not held back.
  attributes_ready = true;
  if (!done) {
    // A read that keeps failing ends the attempt instead of holding the caller (and mode_lock) for ever.
    MessageWithId(LanguageText("获取图像属性失败", "Failed to obtain image properties"), 1);
    return false;
  }
  MessageWithId(LanguageText("获取图像属性完成", "Obtaining image properties completed"), -1);
  return true;
}

bool Camera::InitDeviceAttribute() {
  MessageWithId(LanguageText("正在初始化设备属性", "Initializing device attribute"), 0);
  // The stream flags start false; the bool reads below set them again through KeepBoolFlags.
  depth_on = false;
  amp_on = false;
  rgb_on = false;
  attributes_ready = false;
  last_error = 0;
  const auto good = [this]() {
    const int e = last_error;
    return e == 0 || NotSupported(e);
  };
  // Only this first list decides the result: reading stops at its first real failure, and the
  // later lists are read whatever happens.
  for (int id : {1042, 1041, 1046, 1047, 1026, 1022, 1021, 1035, 1031, 1752, 1753}) {
    GetIntValue(id, true);
    if (!good()) break;
  }
  const bool result = good();
  for (int id : {1002, 1013, 1014, 1011, 1001, 1005, 1052, 1012, 1070, 1075, 1051, 1065, 1018, 1025,
                 1045, 1069, 1520, 1501, 1502, 1701, 1503, 1511, 1062, 1023, 1024, 1510, 1061, 1054,
                 1036, 1085, 1086, 1037, 1530, 1531, 1072, 1066, 1074, 1073, 1094, 1027, 1077, 1095}) {
    GetIntValue(id, true);
  }
  for (int id : {3003, 3002, 3011, 3016, 3015, 3012, 3007, 3018, 3006, 3019, 3005, 3004, 3014, 3013, 3106, 3020}) {
    GetBoolValue(id, true);
  }
  for (int id : {4109, 4010}) GetStringValue(id, true);
  for (int id : {2008, 2001}) GetFloatValue(id, true);
  attributes_ready = true;
  if (result) {
    MessageWithId(LanguageText("设备属性初始化完成", "Device attribute update completed"), -1);
  } else {
    MessageWithId(LanguageText("设备属性初始化失败", "Device failed to obtain attribute"), 1);
  }
  return result;
}
