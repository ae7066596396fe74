// Exported functions of Camlink.
#include "qz_camera_api.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "api_version.h"
#include "datafuse_api.h"
#include "datafuse_log.h"
#include "device_manager.h"
#include "feature_names.h"
#include "interface_gige.h"
#include "jpeg_decode.h"
#include "last_error.h"
#include "qz_log.h"
#include "sdk_log.h"
#include "state_texts.h"

namespace SQAPI {
// Declared ahead of its definition at the end of the file so SqOpenDevice can call it. It swaps
// g_gpu_chosen to true in one atomic exchange and answers true only to the first caller that finds
// no earlier choice.
bool TakeFirstGpuChoice();
}  // namespace SQAPI

namespace {

using SQAPI::GetDeviceManager;
using SQAPI::InterfaceBase;

// The processing library follows the SDK log's settings from the first SqSetInfoOutput on.
[[maybe_unused]] const bool kDatafuseLogHooked = (SQAPI::SetLogOutputHook(SQAPI::ConnectDatafuseLog), true);

// Set by the first SqSetGpuEnable or the first open; never cleared.
std::atomic<bool> g_gpu_chosen{false};

// Both ends are inclusive. For lo 1000 and hi 1999, the ids 1000 and 1999 pass and 2000 fails.
bool InRange(int id, int lo, int hi) { return id >= lo && id <= hi; }

// The typed exports' id check: outside [lo, hi] it logs the range text with the id.
bool IdInRange(int id, int lo, int hi, const char* text) {
  if (InRange(id, lo, hi)) return true;
  // The id is streamed right after the text with no separator, so each range text passed in ends
  // with a space.
  QZLOG(ERROR) << text << id;
  return false;
}

// Runs op on the interface of a handle and answers op's result; a handle that is not open answers -15
// and writes no line. The pointer keeps the interface alive for the length of the call.
template <typename Op>
int WithInterface(SqHandle handle, Op op) {
  const std::shared_ptr<InterfaceBase> iface = GetDeviceManager().GetInterface(handle);
  // Nothing is logged here; each caller decides what, if anything, to report for a closed handle.
  if (!iface) return QZ_E_DEVICE_NOT_FOUND;
  return op(*iface);
}

// The getters' output check: a null record writes the feature name and " input value is NULL".
bool ValuePresent(int id, const void* value) {
  if (value != nullptr) return true;
  // The feature name comes from GetFeatureString, so the line names the feature rather than
  // printing the raw id.
  QZLOG(ERROR) << GetFeatureString(id) << " input value is NULL";
  return false;
}

// Any nonzero value counts as a write: 1 and 2 both log " write", and only 0 logs " read".
const char* WriteOrRead(int write_or_read) { return write_or_read != 0 ? " write" : " read"; }

// Runs an export body; an escaping exception becomes QZ_ERROR and one log line.
template <typename Body>
QZ_STATE Guarded(const char* name, Body body) {
  try {
    // The body's int result is cast unchanged, so codes from the device manager or the interface
    // pass through as they are.
    return static_cast<QZ_STATE>(body());
  } catch (const std::exception& e) {
    // std::exception is caught first so its what() text reaches the log; the catch-all below only
    // covers other thrown types.
    QZLOG(ERROR) << name << " exception:" << e.what();
  } catch (...) {
    QZLOG(ERROR) << name << " unknown exception";
  }
  // Reached only after one of the two catches; a body that returns normally never gets here.
  return QZ_ERROR;
}

// Callback exports answer 0 whatever the operation gave.
template <typename Op>
QZ_STATE CallbackExport(const char* name, SqHandle handle, Op op) {
  // The op's own result is dropped, but the handle check still applies: a closed handle answers
  // the not-found code from WithInterface and skips the warning line.
  return Guarded(name, [&]() -> int {
    return WithInterface(handle, [&](InterfaceBase& iface) -> int {
      // Each register or unregister call logs the export's name at warning level before running
      // the op.
      QZLOG(WARNING) << name;
      op(iface);
      return QZ_SUCCESS;
    });
  });
}

}  // namespace

extern "C" {

// State codes become texts through the state table; SqGetErrorString below answers the same text.
QZ_API const char* SqGetErrorStateString(int state) { return SQAPI::StateText(state); }

QZ_API const char* SqGetErrorString(int state) { return SqGetErrorStateString(state); }

// Every log line in this file that names a feature id goes through this export.
QZ_API const char* GetFeatureString(int feature_id) { return SQAPI::FeatureText(feature_id); }

QZ_API const char* SqGetApiVersion(void) { return SQAPI::ApiVersion(); }

// The fourth argument is ignored. SqOpenDevice calls this with level 1, no console, and an empty
// folder when no output has been configured yet.
QZ_API QZ_STATE SqSetInfoOutput(int level, bool console, const char* folder, int /*reserved*/) {
  return Guarded("SqSetInfoOutput", [&] { return SQAPI::SetInfoOutput(level, console, folder); });
}

QZ_API QZ_STATE SqLog(const char* text) {
  // Fixed at level 1, so SqLog(text) behaves like SqLogEx(text, 1).
  return Guarded("SqLog", [&] { return SQAPI::WriteUserLog(text, 1); });
}

QZ_API QZ_STATE SqLogEx(const char* text, int level) {
  return Guarded("SqLogEx", [&] { return SQAPI::WriteUserLog(text, level); });
}

// The two-argument C export forwards to the C++ overload at the end of the file with series 4.
QZ_API QZ_STATE SqGetDeviceList(QzDeviceInfo** list, int* count) { return SqGetDeviceList(list, count, 4); }

QZ_API QZ_STATE SqOpenDevice_(const char* address, int device_type, SqHandle* handle, QzDeviceInfo* info) {
  return Guarded("SqOpenDevice_", [&]() -> int {
    if (address == nullptr) {
      // A null address sets the global last error and answers the generic error, not
      // QZ_E_INPUT_ILLEGAL.
      SQAPI::SetGlobalLastError("input param illegal");
      return QZ_ERROR;
    }
    SQAPI::DeviceInfo record;
    std::string err;
    QZ_DEVICE_TYPE type = device_type;
    const int result = GetDeviceManager().OpenDev(address, type, err, record);
    // OpenDev's error text is copied to the global last error on every path, including success, so
    // a successful open replaces any older global text.
    SQAPI::SetGlobalLastError(err);
    // An open that answers 25 is open too: its handle and record are handed out as well.
    if (result == QZ_SUCCESS || result == QZ_W_LOAD_DATAFUSELIB_ERROR) {
      // Any other result leaves *handle and *info untouched. Either output pointer may be null,
      // and the matching output is then skipped.
      QzDeviceInfo out;
      record.ToQzDeviceInfo(&out);
      if (handle != nullptr) *handle = out.handle;
      if (info != nullptr) *info = out;
    }
    return result;
  });
}

QZ_API QZ_STATE SqOpenDevice(QZ_OPEN_MODE mode, const char* param, SqHandle* handle, QzDeviceInfo* info) {
  return Guarded("SqOpenDevice", [&]() -> int {
    // TakeFirstGpuChoice is evaluated first, so the first open uses up the choice even when the
    // processing library is not loaded or lacks SetEnableGpu. After that, no later open turns the
    // GPU off.
    if (SQAPI::TakeFirstGpuChoice() && SQAPI::datafuse::Loaded() && SQAPI::datafuse::SetEnableGpu) {
      SQAPI::datafuse::SetEnableGpu(false);
    }
    // This runs before any log line below, so the first open's own messages go to the default
    // output.
    if (!SQAPI::InfoOutputConfigured) SqSetInfoOutput(1, false, "", 0);
    // Unlike SqOpenDevice_, all three pointers are required here; a null one sets the global last
    // error and answers QZ_E_INPUT_ILLEGAL.
    if (param == nullptr || handle == nullptr || info == nullptr) {
      SQAPI::SetGlobalLastError("input param illegal");
      return QZ_E_INPUT_ILLEGAL;
    }
    QZLOG(WARNING) << "SqOpenDevice" << " open_mode:" << mode << " param:" << param;
    const std::string text = param;
    // A param that contains the loopback address anywhere skips the list and the mode, and opens
    // that address with the fixed type 1005.
    if (text.find("127.0.0.1") != std::string::npos) return SqOpenDevice_("127.0.0.1", 1005, handle, info);

    auto& mgr = GetDeviceManager();
    QzDeviceInfo* list = nullptr;
    int n = 0;
    // GetDevlist only reads the list the manager already holds; it does not search.
    mgr.GetDevlist(&list, &n);
    // The target is the text before the first ':'. For "host:port" it is "host"; with no ':' the
    // find gives npos and the whole param is kept.
    const std::string target = text.substr(0, text.find(':'));
    if (list == nullptr || n <= 0) {
      // Only mode 1 searches when the list is empty. The search is narrowed to the target, and its
      // error text goes to the global last error before the list is read again.
      if (mode != 1) {
        SQAPI::SetGlobalLastError(" not found any device");
        return QZ_E_DEVICE_NOT_FOUND;
      }
      std::string err;
      mgr.MultiThreadSearch(target, 0, err, true);
      SQAPI::SetGlobalLastError(err);
      mgr.GetDevlist(&list, &n);
      if (list == nullptr || n <= 0) {
        SQAPI::SetGlobalLastError(" not found any device");
        return QZ_E_DEVICE_NOT_FOUND;
      }
    }
    // Copy the entries first: the list array is rewritten by every list request.
    std::vector<QzDeviceInfo> entries(list, list + n);
    // strnlen stops at the first NUL or at 32 bytes, whichever comes first, so a device field that
    // fills 32 bytes with no terminator gives a 32-character string.
    auto field = [](const char* f) { return std::string(f, strnlen(f, 32)); };
    const QzDeviceInfo* found = nullptr;
    if (mode == 0) {
      // Mode 0 reads param as a decimal index. For example, "2" picks the third entry, and text
      // with no leading digits gives 0 and so the first entry. A negative index or one of n or
      // more finds nothing.
      const long i = std::strtol(param, nullptr, 10);
      if (i >= 0 && i < n) found = &entries[static_cast<size_t>(i)];
    } else {
      for (const QzDeviceInfo& e : entries) {
        const std::string ip = field(e.ip);
        // Mode 1 compares each entry's ip up to its first ':' with the target, while modes 2 and 3
        // compare the whole param text. The first match wins, and any other mode value matches
        // nothing.
        if ((mode == 1 && ip.substr(0, ip.find(':')) == target) || (mode == 2 && field(e.serial_number) == text) ||
            (mode == 3 && field(e.cameraid) == text)) {
          found = &e;
          break;
        }
      }
    }
    // A failed match answers QZ_E_INPUT_ILLEGAL rather than QZ_E_DEVICE_NOT_FOUND, and its text
    // goes both to the global last error and to the log.
    if (found == nullptr) {
      const std::string err = "Not Found Matched Device " + text;
      SQAPI::SetGlobalLastError(err);
      QZLOG(ERROR) << err;
      return QZ_E_INPUT_ILLEGAL;
    }
    // found points into the local copy, which is valid until this return. The temporary string
    // from field lives until the end of this full expression, so c_str stays valid for the whole
    // nested open.
    return SqOpenDevice_(field(found->ip).c_str(), found->device_type, handle, info);
  });
}

QZ_API QZ_STATE SqSetCameraProp(SqHandle handle, QzDeviceInfo* info, const char* text, bool flag) {
  return Guarded("SqSetCameraProp", [&]() -> int {
    // A null info answers QZ_E_INPUT_ILLEGAL without any log line; a null text is passed on as an
    // empty string.
    if (info == nullptr) return QZ_E_INPUT_ILLEGAL;
    return GetDeviceManager().SetCameraProp(handle, *info, text != nullptr ? text : "", flag);
  });
}

QZ_API QZ_STATE SqSetCameraIp(SqHandle handle, const char* ip, const char* netmask, const char* gateway) {
  return Guarded("SqSetCameraIp", [&]() -> int {
    // Fifteen characters is the length of the longest dotted-quad IPv4 text. The ip is required,
    // while netmask and gateway may be null; a null one keeps its zeroed field.
    if (ip == nullptr || std::strlen(ip) > 15) {
      QZLOG(ERROR) << " ip illegal when SqSetCameraIp";
      return QZ_E_INPUT_ILLEGAL;
    }
    if (netmask != nullptr && std::strlen(netmask) > 15) {
      QZLOG(ERROR) << " netmask illegal when SqSetCameraIp";
      return QZ_E_INPUT_ILLEGAL;
    }
    if (gateway != nullptr && std::strlen(gateway) > 15) {
      QZLOG(ERROR) << " gateway illegal when SqSetCameraIp";
      return QZ_E_INPUT_ILLEGAL;
    }
    QzDeviceInfo record;
    // Zeroing the whole record first means every field not copied below reaches SetCameraProp as
    // zero or empty.
    std::memset(&record, 0, sizeof record);
    SQAPI::CopyTextField(record.ip, sizeof record.ip, ip);
    if (netmask != nullptr) SQAPI::CopyTextField(record.netmask, sizeof record.netmask, netmask);
    if (gateway != nullptr) SQAPI::CopyTextField(record.gateway, sizeof record.gateway, gateway);
    // Goes through the SqSetCameraProp export, so the call runs inside a second Guarded, with an
    // empty text and the flag false.
    return SqSetCameraProp(handle, &record, nullptr, false);
  });
}

QZ_API QZ_STATE SqCloseDevice(SqHandle handle) {
  return Guarded("SqCloseDevice", [&] {
    QZLOG(WARNING) << "SqCloseDevice" << handle;
    // The handle is logged right after the name with no separator, and CloseDev's result is
    // answered as it is.
    return GetDeviceManager().CloseDev(handle);
  });
}

// ---- Typed values and commands ----

QZ_API QZ_STATE SqGetIntValue(SqHandle handle, int id, QzIntValueInfo* value) {
  return Guarded("SqGetIntValue", [&]() -> int {
    // The typed ranges are 1000–1999 int, 2000–2999 float, 3000–3999 bool, 4000–4999 string,
    // 5000–5999 command and 6000–6999 pointer. The id is checked before the output, so a bad id
    // with a null output logs only the range text.
    if (!IdInRange(id, 1000, 1999, "input cmd is not int value ")) return QZ_E_INPUT_ILLEGAL;
    if (!ValuePresent(id, value)) return QZ_E_INPUT_ILLEGAL;
    return WithInterface(handle, [&](InterfaceBase& iface) -> int {
      // The last argument is false for both the int and the float getter.
      return iface.GetIntValue(id, value, false);
    });
  });
}

QZ_API QZ_STATE SqGetFloatValue(SqHandle handle, int id, QzFloatValueInfo* value) {
  return Guarded("SqGetFloatValue", [&]() -> int {
    if (!IdInRange(id, 2000, 2999, "input cmd is not float value ")) return QZ_E_INPUT_ILLEGAL;
    if (!ValuePresent(id, value)) return QZ_E_INPUT_ILLEGAL;
    return WithInterface(handle, [&](InterfaceBase& iface) -> int {
      return iface.GetFloatValue(id, value, false);
    });
  });
}

QZ_API QZ_STATE SqGetBoolValue(SqHandle handle, int id, bool* value) {
  return Guarded("SqGetBoolValue", [&]() -> int {
    // Unlike the other getters, the bool getter folds the range check and the null check into one
    // message. A null output therefore logs "input cmd is not bool value" followed by the id.
    if (!InRange(id, 3000, 3999) || value == nullptr) {
      QZLOG(ERROR) << "input cmd is not bool value " << id;
      return QZ_E_INPUT_ILLEGAL;
    }
    return WithInterface(handle, [&](InterfaceBase& iface) -> int {
      return iface.GetBoolValue(id, value, false);
    });
  });
}

QZ_API QZ_STATE SqGetStringValue(SqHandle handle, int id, char** value) {
  return Guarded("SqGetStringValue", [&]() -> int {
    if (!IdInRange(id, 4000, 4999, "input cmd is not string value ")) return QZ_E_INPUT_ILLEGAL;
    if (!ValuePresent(id, value)) return QZ_E_INPUT_ILLEGAL;
    return WithInterface(handle, [&](InterfaceBase& iface) -> int {
      // The info line is written only after the handle is found, and before the read itself.
      QZLOG(INFO) << "SqGetStringValue" << " " << GetFeatureString(id);
      return iface.GetStringValue(id, value);
    });
  });
}

QZ_API QZ_STATE SqGetPtrValue(SqHandle handle, int id, void** value) {
  return Guarded("SqGetPtrValue", [&]() -> int {
    if (!IdInRange(id, 6000, 6999, "input cmd is not ptr value ")) return QZ_E_INPUT_ILLEGAL;
    if (!ValuePresent(id, value)) return QZ_E_INPUT_ILLEGAL;
    return WithInterface(handle, [&](InterfaceBase& iface) -> int {
      QZLOG(INFO) << "SqGetPtrValue" << " " << GetFeatureString(id);
      return iface.GetPtrValue(id, value);
    });
  });
}

QZ_API QZ_STATE SqSetIntValue(SqHandle handle, int id, int value) {
  return Guarded("SqSetIntValue", [&]() -> int {
    if (!IdInRange(id, 1000, 1999, "input cmd is not int value ")) return QZ_E_INPUT_ILLEGAL;
    return WithInterface(handle, [&](InterfaceBase& iface) -> int {
      // The value is logged before the set, and the set's result is not logged.
      QZLOG(WARNING) << iface.device_name() << " Set feature " << GetFeatureString(id) << " " << value;
      return iface.SetIntValue(id, value);
    });
  });
}

QZ_API QZ_STATE SqSetFloatValue(SqHandle handle, int id, float value) {
  return Guarded("SqSetFloatValue", [&]() -> int {
    if (!IdInRange(id, 2000, 2999, "input cmd is not float value ")) return QZ_E_INPUT_ILLEGAL;
    return WithInterface(handle, [&](InterfaceBase& iface) -> int {
      QZLOG(WARNING) << iface.device_name() << " Set feature " << GetFeatureString(id) << " " << value;
      return iface.SetFloatValue(id, value);
    });
  });
}

QZ_API QZ_STATE SqSetBoolValue(SqHandle handle, int id, bool value) {
  return Guarded("SqSetBoolValue", [&]() -> int {
    if (!IdInRange(id, 3000, 3999, "input cmd is not bool value ")) return QZ_E_INPUT_ILLEGAL;
    return WithInterface(handle, [&](InterfaceBase& iface) -> int {
      // The bool is written as 1 or 0 rather than as stream text.
      QZLOG(WARNING) << iface.device_name() << " Set feature " << GetFeatureString(id) << " " << (value ? 1 : 0);
      return iface.SetBoolValue(id, value);
    });
  });
}

QZ_API QZ_STATE SqSetStringValue(SqHandle handle, int id, const char* value) {
  return Guarded("SqSetStringValue", [&]() -> int {
    if (!IdInRange(id, 4000, 4999, "input cmd is not string value ")) return QZ_E_INPUT_ILLEGAL;
    return WithInterface(handle, [&](InterfaceBase& iface) -> int {
      QZLOG(WARNING) << "SqSetStringValue" << " " << GetFeatureString(id);
      const int ret = iface.SetStringValue(id, value);
      // For every id except QZ_STRING_FILTER_PARAMS_INNER, a second line logs the value, or an
      // empty string for null, together with the result. That id gets only the first line, without
      // its value.
      if (id != QZ_STRING_FILTER_PARAMS_INNER) {
        QZLOG(WARNING) << iface.device_name() << " Set feature " << GetFeatureString(id) << " "
                       << (value != nullptr ? value : "") << " sret:" << ret;
      }
      return ret;
    });
  });
}

QZ_API QZ_STATE SqSetCmd(SqHandle handle, int id) {
  return Guarded("SqSetCmd", [&]() -> int {
    // Commands must lie in 5000–5999.
    if (!IdInRange(id, 5000, 5999, "input cmd is not commond value ")) return QZ_E_INPUT_ILLEGAL;
    return WithInterface(handle, [&](InterfaceBase& iface) -> int {
      QZLOG(INFO) << "SqSetCmd" << " " << GetFeatureString(id);
      return iface.SetCmd(id);
    });
  });
}

QZ_API QZ_STATE SqSpecialControl(SqHandle handle, const char* command, void* value) {
  return Guarded("SqSpecialControl", [&]() -> int {
    // value is required even for commands the interface might not read, and it is checked before
    // the handle.
    if (command == nullptr || value == nullptr) {
      QZLOG(ERROR) << "  SpecialControl input command or value is NULL";
      return QZ_E_INPUT_ILLEGAL;
    }
    const std::string cmd = command;
    // "QzSetPrivilege" is handled before the handle lookup, so it works with any handle, even one
    // that is not open. value is read as an int.
    if (cmd == "QzSetPrivilege") {
      GetDeviceManager().SetPrivilege(*static_cast<int*>(value));
      return QZ_SUCCESS;
    }
    return WithInterface(handle, [&](InterfaceBase& iface) -> int {
      QZLOG(INFO) << "SqSpecialControl" << " " << cmd;
      return iface.SpecialControl(cmd, value);
    });
  });
}

// ---- Callbacks: the export answers 0 whatever the operation gave ----

QZ_API QZ_STATE SqRegisterFrameCallback(SqHandle handle, SqFrameCallback callback, void* user) {
  // The callback and user pointer are handed to the interface while the shared pointer keeps it
  // alive for this call.
  return CallbackExport("SqRegisterFrameCallback", handle, [&](InterfaceBase& i) { i.RegistCallback(callback, user); });
}

QZ_API QZ_STATE SqUnregisterFrameCallback(SqHandle handle) {
  return CallbackExport("SqUnregisterFrameCallback", handle, [](InterfaceBase& i) { i.UnRegistCallback(); });
}

QZ_API QZ_STATE SqRegisterCameraStatusCallback(SqHandle handle, SqCameraStatusCallback callback, void* user) {
  return CallbackExport("SqRegisterCameraStatusCallback", handle,
                        [&](InterfaceBase& i) { i.RegisterStatusCallback(callback, user); });
}

QZ_API QZ_STATE SqUnregisterCameraStatusCallback(SqHandle handle) {
  return CallbackExport("SqUnregisterCameraStatusCallback", handle,
                        [](InterfaceBase& i) { i.UnRegisterStatusCallback(); });
}

QZ_API QZ_STATE SqRegisterImuDataCallback(SqHandle handle, SqImuDataCallback callback, void* user) {
  return CallbackExport("SqRegisterImuDataCallback", handle,
                        [&](InterfaceBase& i) { i.RegisterImuDataCallback(callback, user); });
}

QZ_API QZ_STATE SqUnregisterImuDataCallback(SqHandle handle) {
  return CallbackExport("SqUnregisterImuDataCallback", handle,
                        [](InterfaceBase& i) { i.UnRegisterImuDataCallback(); });
}

QZ_API QZ_STATE SqRegisterMsopDataCallback(SqHandle handle, SqMsopDataCallback callback, void* user) {
  return CallbackExport("SqRegisterMsopDataCallback", handle,
                        [&](InterfaceBase& i) { i.RegisterMsopDataCallback(callback, user); });
}

QZ_API QZ_STATE SqUnregisterMsopDataCallback(SqHandle handle) {
  return CallbackExport("SqUnregisterMsopDataCallback", handle,
                        [](InterfaceBase& i) { i.UnRegisterMsopDataCallback(); });
}

// ---- Streaming and single capture ----

QZ_API QZ_STATE SqStartStream(SqHandle handle) {
  return Guarded("SqStartStream", [&]() -> int {
    return WithInterface(handle, [&](InterfaceBase& iface) -> int {
      QZLOG(WARNING) << "SqStartStream" << " " << handle;
      // Start's result is answered as it is.
      return iface.Start();
    });
  });
}

QZ_API QZ_STATE SqStopStream(SqHandle handle) {
  return Guarded("SqStopStream", [&]() -> int {
    return WithInterface(handle, [&](InterfaceBase& iface) -> int {
      QZLOG(WARNING) << "SqStopStream" << " " << handle;
      // After Stop, the export answers success once the handle is open; no status from Stop is
      // passed back.
      iface.Stop();
      return QZ_SUCCESS;
    });
  });
}

QZ_API QZ_STATE SqStartMsop(SqHandle handle) {
  return Guarded("SqStartMsop", [&]() -> int {
    return WithInterface(handle, [&](InterfaceBase& iface) -> int {
      QZLOG(WARNING) << "SqStartMsop";
      return iface.StartMsop();
    });
  });
}

QZ_API QZ_STATE SqStopMsop(SqHandle handle) {
  return Guarded("SqStopMsop", [&]() -> int {
    return WithInterface(handle, [&](InterfaceBase& iface) -> int {
      QZLOG(WARNING) << "SqStopMsop";
      iface.StopMsop();
      return QZ_SUCCESS;
    });
  });
}

QZ_API QZ_STATE SqCaptureOnce(SqHandle handle, int type, std::vector<unsigned char>& data) {
  return Guarded("SqCaptureOnce", [&]() -> int {
    return WithInterface(handle, [&](InterfaceBase& iface) -> int {
      // The interface fills data, which the caller provides.
      return iface.CaptureOnce(type, data);
    });
  });
}

// ---- Registers, device memory and user data ----

QZ_API QZ_STATE SqOperCustomReg(SqHandle handle, int sensor_type, int write_or_read, unsigned& address,
                                unsigned& value) {
  return Guarded("SqOperCustomReg", [&]() -> int {
    return WithInterface(handle, [&](InterfaceBase& iface) -> int {
      // The address is logged but the value is not, for reads and writes alike.
      QZLOG(WARNING) << "SqOperCustomReg" << " sensor_type:" << sensor_type << WriteOrRead(write_or_read)
                     << " address:" << address;
      return iface.OperCustomReg(sensor_type, write_or_read, address, value);
    });
  });
}

QZ_API QZ_STATE SqOperCustomMem(SqHandle handle, int write_or_read, unsigned start_addr, unsigned char** data,
                                unsigned& size) {
  return Guarded("SqOperCustomMem", [&]() -> int {
    return WithInterface(handle, [&](InterfaceBase& iface) -> int {
      QZLOG(WARNING) << "SqOperCustomMem" << WriteOrRead(write_or_read) << " start_addr:" << start_addr
                     << " data_size:" << size;
      // The last argument is false here and true in the two user-data exports below, which share
      // this interface call.
      return iface.OperCustomMem(write_or_read, start_addr, data, size, false);
    });
  });
}

QZ_API QZ_STATE SqReadUserData(SqHandle handle, int start_addr, char** data, int& size) {
  return Guarded("SqReadUserData", [&]() -> int {
    // A negative address or size would wrap to a huge unsigned length.
    if (start_addr < 0 || size < 0 || data == nullptr) {
      QZLOG(ERROR) << "SqReadUserData" << " input param illegal, start_addr:" << start_addr << " data_size:" << size;
      return QZ_E_INPUT_ILLEGAL;
    }
    return WithInterface(handle, [&](InterfaceBase& iface) -> int {
      QZLOG(WARNING) << "SqReadUserData" << " start_addr:" << start_addr << " data_size:" << size;
      // The check above guarantees size is not negative, so the conversion keeps the number: 256
      // becomes 256u.
      unsigned n = static_cast<unsigned>(size);
      // Direction 0 is a read, as WriteOrRead labels it, and the final true marks a user-data
      // access.
      return iface.OperCustomMem(0, static_cast<unsigned>(start_addr), reinterpret_cast<unsigned char**>(data), n,
                                  true);
    });
  });
}

QZ_API QZ_STATE SqWriteUserData(SqHandle handle, int start_addr, char* data, int size) {
  return Guarded("SqWriteUserData", [&]() -> int {
    // A null data pointer is allowed only when size is 0; for example, size 0 with a null pointer
    // passes to the interface.
    if (start_addr < 0 || size < 0 || (data == nullptr && size > 0)) {
      QZLOG(ERROR) << "SqWriteUserData" << " input param illegal, start_addr:" << start_addr
                   << " data_size:" << size;
      return QZ_E_INPUT_ILLEGAL;
    }
    return WithInterface(handle, [&](InterfaceBase& iface) -> int {
      QZLOG(WARNING) << "SqWriteUserData" << " start_addr:" << start_addr << " data_size:" << size;
      unsigned char* bytes = reinterpret_cast<unsigned char*>(data);
      unsigned n = static_cast<unsigned>(size);
      // The interface takes a pointer to a pointer, so the address of the local bytes pointer is
      // passed for the write in direction 1.
      return iface.OperCustomMem(1, static_cast<unsigned>(start_addr), &bytes, n, true);
    });
  });
}

QZ_API QZ_STATE SqSetRegValue(SqHandle handle, unsigned& reg_addr, unsigned& reg_val) {
  return Guarded("SqSetRegValue", [&]() -> int {
    return WithInterface(handle, [&](InterfaceBase& iface) -> int {
      QZLOG(WARNING) << "SqSetRegValue" << " reg_addr:" << reg_addr << " reg_val:" << reg_val;
      return iface.SetRegValue(reg_addr, reg_val);
    });
  });
}

// ---- Files, capabilities, attributes and region ----

QZ_API QZ_STATE SqSaveXYZ(SqHandle handle, const char* path) {
  return Guarded("SqSaveXYZ", [&]() -> int {
    if (path == nullptr) {
      // The parts are joined with no spaces: handle 3 gives "handle : 3SqSaveXYZinput param
      // illegal".
      const std::string text = "handle : " + std::to_string(handle) + "SqSaveXYZ" + "input param illegal";
      SQAPI::SetGlobalLastError(text);
      QZLOG(ERROR) << text;
      return QZ_E_INPUT_ILLEGAL;
    }
    return WithInterface(handle, [&](InterfaceBase& iface) -> int {
      // The second argument is always 0 from this export.
      return iface.SaveXYZ(path, 0);
    });
  });
}

QZ_API QZ_STATE SqSaveJsonConf(SqHandle handle) {
  return Guarded("SqSaveJsonConf", [&]() -> int {
    return WithInterface(handle, [&](InterfaceBase& iface) -> int {
      // Only the GigE interface writes a filter file; a file it could not write is reported.
      const bool saved = iface.SaveJsonConf();
      // The condition reads as (!saved && is GigE) ? error : success. A failed save on any other
      // interface still answers success.
      return !saved && dynamic_cast<SQAPI::InterfaceGige*>(&iface) != nullptr ? QZ_E_FILE_INVALID : QZ_SUCCESS;
    });
  });
}

QZ_API QZ_STATE SqSetParamPath(SqHandle handle, const char* path) {
  return Guarded("SqSetParamPath", [&]() -> int {
    return WithInterface(handle, [&](InterfaceBase& iface) -> int {
      // A null path is passed on as an empty string.
      return iface.SetParamPath(path != nullptr ? path : "");
    });
  });
}

QZ_API QZ_STATE SqUpLoadFiles(SqHandle handle, const std::vector<std::string>& files, QZ_UPLOAD_FILE_TYPE type) {
  return Guarded("SqUpLoadFiles", [&]() -> int {
    return WithInterface(handle, [&](InterfaceBase& iface) -> int {
      return iface.UpLoadFiles(files, type);
    });
  });
}

QZ_API QZ_STATE SqSetCapability(SqHandle handle, std::vector<std::pair<int, int>>& feature_modes,
                                std::vector<std::pair<int, int>>& int_flags,
                                std::vector<std::pair<int, int>>& float_flags) {
  return Guarded("SqSetCapability", [&]() -> int {
    return WithInterface(handle, [&](InterfaceBase& iface) -> int {
      return iface.SetCapabilityList(feature_modes, int_flags, float_flags);
    });
  });
}

QZ_API QZ_STATE SqSetAttribute(SqHandle handle, int key, int value) {
  return Guarded("SqSetAttribute", [&]() -> int {
    return WithInterface(handle, [&](InterfaceBase& iface) -> int {
      return iface.SetAttribute(key, value);
    });
  });
}

QZ_API QZ_STATE SqSetROI(SqHandle handle, int offset_x, int offset_y, int width, int height, int reserved) {
  return Guarded("SqSetROI", [&]() -> int {
    return WithInterface(handle, [&](InterfaceBase& iface) -> int {
      return iface.SetRoIOffset(offset_x, offset_y, width, height, reserved);
    });
  });
}

// ---- Last errors ----

QZ_API QZ_STATE SqGetLastError(char* err, int max_size, SqHandle handle) {
  return Guarded("SqGetLastError", [&]() -> int {
    // Handle 0 selects the global last error; any other handle asks the device manager for that
    // device's text.
    const std::string text = handle == 0 ? SQAPI::GetGlobalLastError() : GetDeviceManager().GetDevLastError(handle);
    if (err != nullptr && max_size > 0) {
      // The whole buffer is zeroed and at most max_size-1 bytes are copied, so the text always
      // ends in a NUL. With max_size 8 and a 20-character text, 7 characters and a NUL remain.
      std::memset(err, 0, static_cast<size_t>(max_size));
      std::memcpy(err, text.data(), std::min(text.size(), static_cast<size_t>(max_size - 1)));
      return QZ_SUCCESS;
    }
    const char* illegal = "call SqGetLastError error, input param:err or max_size is illegal";
    QZLOG(ERROR) << illegal;
    // A bad call replaces the global last error with this message, so a later global query returns
    // it.
    SQAPI::SetGlobalLastError(illegal);
    return QZ_E_INPUT_ILLEGAL;
  });
}

QZ_API QZ_STATE SqGetLastErrorCode(SqHandle handle, int* code) {
  // The code pointer is passed to the device manager as it is.
  return Guarded("SqGetLastErrorCode", [&] { return GetDeviceManager().GetDevLastErrorCode(handle, code); });
}

// ---- Process-wide switches ----

QZ_API QZ_STATE SqSetGpuEnable(bool enable) {
  return Guarded("SqSetGpuEnable", [&]() -> int {
    // The choice is recorded even when the library is not loaded and the call answers 25, so the
    // first open will no longer switch the GPU off.
    g_gpu_chosen = true;
    if (!SQAPI::datafuse::Loaded()) return QZ_W_LOAD_DATAFUSELIB_ERROR;
    if (SQAPI::datafuse::SetEnableGpu) SQAPI::datafuse::SetEnableGpu(enable);
    return QZ_SUCCESS;
  });
}

QZ_API QZ_STATE SqGetGpuEnable(bool* enable) {
  return Guarded("SqGetGpuEnable", [&]() -> int {
    // The output is set to false first, so it holds a defined value even on the not-loaded path.
    if (enable != nullptr) *enable = false;
    if (!SQAPI::datafuse::Loaded()) return QZ_W_LOAD_DATAFUSELIB_ERROR;
    if (SQAPI::datafuse::GetGpuEnable && enable != nullptr) *enable = SQAPI::datafuse::GetGpuEnable();
    return QZ_SUCCESS;
  });
}

QZ_API QZ_STATE SqSetLoadCv(bool load) {
  return Guarded("SqSetLoadCv", [&]() -> int {
    // When the function is bound, its own result is answered; when it is not bound, the answer is
    // success. Nothing here tests Loaded.
    if (SQAPI::datafuse::SetLoadOpenCV) return SQAPI::datafuse::SetLoadOpenCV(load);
    return QZ_SUCCESS;
  });
}

QZ_API QZ_STATE SqSetParallelThread(int threads) {
  return Guarded("SqSetParallelThread", [&]() -> int {
    if (!SQAPI::datafuse::Loaded()) return QZ_W_LOAD_DATAFUSELIB_ERROR;
    // The thread count is passed as given to the processing library.
    if (SQAPI::datafuse::SetParallelThread) SQAPI::datafuse::SetParallelThread(threads);
    return QZ_SUCCESS;
  });
}

QZ_API QZ_STATE SqSetPtpEnable(bool enable) {
  return Guarded("SqSetPtpEnable", [&]() -> int {
    // The setting is held by the device manager for the whole process; no handle is involved.
    GetDeviceManager().SetPtpEnabled(enable);
    return QZ_SUCCESS;
  });
}

QZ_API QZ_STATE SqGetPtpEnable(bool* enable) {
  return Guarded("SqGetPtpEnable", [&]() -> int {
    const bool on = GetDeviceManager().PtpEnabled();
    if (enable != nullptr) *enable = on;
    return QZ_SUCCESS;
  });
}

QZ_API QZ_STATE SqSetJpegDecodeMethod(int method) {
  return Guarded("SqSetJpegDecodeMethod", [&]() -> int {
    // Only 0, 1 and 2 are accepted: for example, 3 and -1 both answer QZ_E_NOT_SUPPORT.
    if (method < 0 || method >= 3) return QZ_E_NOT_SUPPORT;
    // Method 2 also needs the mpp library loaded; otherwise the method in force is left unchanged.
    if (method == 2 && !SQAPI::mpp::Loaded()) {
      QZLOG(WARNING) << "load rkmpp.so failed: ";
      return QZ_E_NOT_SUPPORT;
    }
    // The global method changes only after both checks pass.
    SQAPI::g_jpeg_decode_method = method;
    QZLOG(WARNING) << "JPEG_DECODE_METHOD: " << method;
    return QZ_SUCCESS;
  });
}

// ---- Stubs ----

QZ_API QZ_STATE SqGetFrequency(SqHandle, ...) { return QZ_ERROR; }
QZ_API QZ_STATE SqGetMDepthAmp(SqHandle, ...) { return QZ_ERROR; }
QZ_API QZ_STATE SqGetRays(SqHandle, ...) { return QZ_ERROR; }
QZ_API QZ_STATE SqSetRegister(SqHandle, ...) { return QZ_ERROR; }

}  // extern "C"

// The overload with a device-series argument (C++ linkage: its name is shared with the C export).
QZ_API QZ_STATE SqGetDeviceList(QzDeviceInfo** list, int* count, QZ_DEVICE_SERIALS series) {
  return Guarded("SqGetDeviceList", [&]() -> int {
    // Series 5 is answered before the null check: success, with the count set to 0 and the list to
    // null wherever those pointers are given.
    if (series == 5) {
      QZLOG(WARNING) << "search local loop device, do noting in SqGetDeviceList";
      if (count != nullptr) *count = 0;
      if (list != nullptr) *list = nullptr;
      return QZ_SUCCESS;
    }
    // Every other series requires both outputs.
    if (list == nullptr || count == nullptr) {
      QZLOG(ERROR) << "devlist or devnum is null, input param illegal";
      return QZ_E_INPUT_ILLEGAL;
    }
    std::string err;
    // An empty target searches for all devices, and the search's error text replaces the global
    // last error.
    GetDeviceManager().MultiThreadSearch("", 0, err, true);
    SQAPI::SetGlobalLastError(err);
    int n = 0;
    // *list points at the manager's array, which the next list request rewrites. The search's
    // outcome is not checked, so success can come with a count of 0.
    GetDeviceManager().GetDevlist(list, &n);
    *count = n;
    return QZ_SUCCESS;
  });
}

namespace SQAPI {
// Read by the first SqOpenDevice: the first open switches the GPU off unless the application chose.
bool TakeFirstGpuChoice() { return !g_gpu_chosen.exchange(true); }
}  // namespace SQAPI
