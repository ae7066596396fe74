// Files to and from the camera over the TCP file channel (port 9900): single files, archives of
// several, firmware, downloads by feature id, and the JSON texts too long for device memory.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "config.h"
#include "device_gige.h"
#include "gige_registers.h"
#include "gvcp_channel.h"
#include "qz_camera_features.h"
#include "qz_log.h"
#include "repeat_log.h"
#include "socket_tcp.h"
#include "zip_archive.h"

namespace SQAPI {
namespace {

// Every file transfer opens its own TCP connection to this camera port, with a 3 s connect
// timeout.
constexpr int kFilePort = 9900;
constexpr int kConnectTimeoutMs = 3000;
constexpr int kDownloadTimeoutMs = 8000;
// Devices of this type go through update_w5_param_file or the text calibration path instead of the
// TCP file channel.
constexpr int kDeviceTypeW5 = 4002;
constexpr int kFirmwareFileType = 5;
constexpr int kMapArchiveFileType = 12;
// Upload kinds compared against QZ_UPLOAD_FILE_TYPE values in upload_files; kinds 0, 1 and
// kUploadKindObstacle are zipped into one archive, and the rest are sent file by file.
constexpr int kUploadKindCalib0 = 3;
constexpr int kUploadKindCalib1 = 35;
constexpr int kUploadKindParam = 2;
constexpr int kUploadKindMap = 11;
constexpr int kUploadKindObstacle = 4;
// The final name of the last text read from device memory; each read first lands in a unique
// sibling of it.
constexpr char kTmpJson[] = "./tmp.json";
constexpr char kDataFolder[] = "./data/";

// One downloadable item: the caller's identifier, the TCP file type asked of the camera, and the
// extension the local file must end with.
struct DownloadKind {
  int identifier;
  int file_type;
  const char* extension;
};
// download_file searches this table linearly; if two rows shared an identifier, the later one
// would be used.
constexpr DownloadKind kDownloads[] = {
    {QZ_STRING_DEVICE_LOG_NAME, 7, ".zip"},    {QZ_STRING_APP_ALGOR_LOG_NAME, 8, ".zip"},
    {QZ_STRING_APD_CALIB_NAME, 6, ".csv"},     {QZ_STRING_LOCATION_MAP_FILE, 12, ".bin"},
    {QZ_STRING_BUILD_MAP_FILE, 13, ".zip"},    {QZ_STRING_RAW_IMAGE, 9, ".bin"},
    {15, 15, ".bin"},
};

// The TCP file type of a device-memory text, or 0.
int TextFileType(unsigned int address, bool read) {
  // The filter and algorithm-parameter texts can be both written and read; the two capability
  // texts are only read, so a write to them gets 0.
  if (address == reg::FILTER_MEM_ADDR) return 20;
  if (address == reg::ALGOR_PARAM_ADDR) return 21;
  if (!read) return 0;
  if (address == reg::CAPABILITY_ADDR) return 22;
  if (address == reg::FUNC_CAPABILITY_ADDR) return 23;
  return 0;
}

// The archive name for the zipped upload kinds; upload_files calls this only for kinds 0, 1 and
// kUploadKindObstacle, and the last of these falls through to the final return.
const char* ArchiveName(int kind) {
  if (kind == 0) return "high.zip";
  if (kind == 1) return "low.zip";
  return "obstracle.zip";
}

// Everything before the last '/', or else the last '\'; "./" when the path has neither.
std::string FolderOf(const std::string& path) {
  size_t cut = path.rfind('/');
  if (cut == std::string::npos) cut = path.rfind('\\');
  // Example: "maps/a.bin" gives "maps/" and "a.bin" gives "./"; the separator is kept, so a file
  // name can be appended directly.
  return cut == std::string::npos ? std::string("./") : path.substr(0, cut + 1);
}

bool EndsWith(const std::string& text, const std::string& tail) {
  // The size is checked first, so the offset given to compare never underflows; an empty tail
  // always matches.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// Connects to kFilePort within kConnectTimeoutMs; the caller owns tcp, and one socket carries one
// transfer.
bool DeviceGige::open_file_channel(SocketTcp& tcp) {
  int local_port = 0;
  int remote_port = kFilePort;
  return tcp.InitWithBindConn(device_info_.localip, device_info_.remoteip, local_port, remote_port, kConnectTimeoutMs);
}

// Turns a SocketTcp result into a QZ_STATE and logs the failure with file_type. kOk returns at
// once without a log, and an unknown code gives QZ_ERROR with no log. download changes only the
// wording of the send-failed message.
QZ_STATE DeviceGige::file_transfer_state(int result, int file_type, bool download) {
  const char* text = nullptr;
  QZ_STATE state = QZ_ERROR;
  switch (result) {
    case SocketTcp::kOk:
      return QZ_SUCCESS;
    case SocketTcp::kBadArgument:
      text = " tcp file transmission input param illegal, file_type:";
      state = QZ_E_FILE_INVALID;
      break;
    case SocketTcp::kSendFailed:
      text = download ? " tcp file transmission recv failed, file_type:" : " tcp file transmission send failed, file_type:";
      state = QZ_E_NETWORK_ERROR;
      break;
    case SocketTcp::kReceiveFailed:
      text = " tcp file transmission receive rsp network error, file_type:";
      state = QZ_E_NETWORK_ERROR;
      break;
    case SocketTcp::kMismatch:
      text = " tcp file transmission receive rsp msg not match, file_type:";
      state = QZ_E_DEVICE_ERROR;
      break;
    case SocketTcp::kMd5Mismatch:
      text = " tcp file transmission md5sum error, file_type:";
      state = QZ_E_CRC_CHECK_FAILED;
      break;
    case SocketTcp::kNotConnected:
      text = " tcp file transmission socket has not connected, file_type:";
      state = QZ_ERROR;
      break;
    case SocketTcp::kLocalFile:
      text = " tcp file format error or can't open, file_type:";
      state = QZ_E_FILE_INVALID;
      break;
    default:
      return QZ_ERROR;
  }
  QZLOG(ERROR) << device_info_.GetDeviceName(false) << text << file_type;
  return state;
}

// Uses a fresh connection for each file; a connect failure is reported as a network error before
// any byte is sent.
QZ_STATE DeviceGige::upload_tcp_file(const std::string& path, int file_type, int msg_index) {
  SocketTcp tcp;
  if (!open_file_channel(tcp)) {
    QZLOG(ERROR) << device_info_.GetDeviceName(false) << " init tcp_file_socket error";
    return QZ_E_NETWORK_ERROR;
  }
  return file_transfer_state(tcp.SendFile(path.c_str(), file_type, msg_index), file_type, false);
}

// The order matters. The device must be open. Type 4002 devices go through the UDP update with
// is_param 0, and other devices need the TCP file feature. Only after the file arrives is the
// QZ_STRING_FIRMWARE_NAME capability set to 1. If that last step fails, the file is already on the
// camera, yet QZ_ERROR is returned.
QZ_STATE DeviceGige::firmwareupgrade(const std::string& path) {
  // A function-local static, so one log site is shared by every call and every device.
  static RepeatLogSite closed_site;
  const std::string name = device_info_.GetDeviceName(false);
  if (!RepeatLogCheck(QZ_LOG_PLACE, closed_site, is_opened_,
                      [&] { return "firmwareupgrade " + name + " firmwareupgrade failed, device not open"; })) {
    return QZ_E_DEVICE_NOT_CONNECTED;
  }
  if (device_info_.device_type == kDeviceTypeW5) return update_w5_param_file(path, 0);
  if (!version_flags_.tcpfile_transmission_enable) {
    QZLOG(ERROR) << name << " please upgrade device firmware version after 20230608 by x64 sdk";
    return QZ_E_DEVICE_NEED_UPDATE;
  }
  const QZ_STATE sent = upload_tcp_file(path, kFirmwareFileType, 0);
  if (sent != QZ_SUCCESS) return sent;
  if (!enabled_capability(QZ_STRING_FIRMWARE_NAME, 1)) {
    QZLOG(ERROR) << name << " upload file to device success, but set register failed";
    return QZ_ERROR;
  }
  QZLOG(WARNING) << name << " firmwareupgrade success, QZ_STRING_FIRMWARE_NAME:" << path;
  return QZ_SUCCESS;
}

// For type 4002, kUploadKindParam sends each file over UDP and stops at the first failure. The two
// calibration kinds read only the first file as text and pass it to operate_camera_intr as index 0
// or 1, and any other kind is unsupported. Other devices need the TCP file feature and then either
// zip the files or send them one by one.
QZ_STATE DeviceGige::upload_files(const std::vector<std::string>& files, QZ_UPLOAD_FILE_TYPE kind) {
  static RepeatLogSite closed_site;
  static RepeatLogSite empty_site;
  const std::string name = device_info_.GetDeviceName(false);
  QZLOG(INFO) << name << " begin upload_files, type:" << kind;
  if (!RepeatLogCheck(QZ_LOG_PLACE, closed_site, is_opened_,
                      [&] { return "upload_files " + name + " upload_files failed, device not open"; })) {
    return QZ_E_DEVICE_NOT_CONNECTED;
  }
  if (!RepeatLogCheck(QZ_LOG_PLACE, empty_site, !files.empty(),
                      [&] { return "upload_files " + name + " upload_files failed, file list is empty"; })) {
    return QZ_E_FILE_INVALID;
  }
  if (device_info_.device_type == kDeviceTypeW5) {
    if (kind == kUploadKindParam) {
      for (const std::string& f : files) {
        const QZ_STATE r = update_w5_param_file(f, 1);
        if (r != QZ_SUCCESS) return r;
      }
      return QZ_SUCCESS;
    }
    if (kind == kUploadKindCalib0 || kind == kUploadKindCalib1) {
      std::string text;
      std::string path = files.front();
      // OperateFileString signals success with 0, here and at its other use in devmem_text_by_tcp.
      if (Config::GetInstance().OperateFileString(text, path, false) != 0) return QZ_ERROR;
      return operate_camera_intr(text, kind == kUploadKindCalib0 ? 0 : 1, false);
    }
    QZLOG(ERROR) << name << " not support this operator, type:" << kind << " files count:" << files.size();
    return QZ_W_NOT_SUPPORT;
  }
  if (!version_flags_.tcpfile_transmission_enable) {
    QZLOG(ERROR) << name << "   please upgrade device firmware version after 20230608";
    return QZ_E_DEVICE_NEED_UPDATE;
  }
  // Only the first file's name is tested, by a substring search for ".bin".
  if (kind == kUploadKindMap && files.front().find(".bin") == std::string::npos) {
    QZLOG(ERROR) << name << " only support upload map file that prefex .bin";
    return QZ_E_INPUT_ILLEGAL;
  }
  QZ_STATE result = QZ_SUCCESS;
  // Kinds other than 0, 1 and kUploadKindObstacle are sent as separate files, with the kind itself
  // as the TCP file type.
  if (kind != 0 && kind != 1 && kind != kUploadKindObstacle) {
    QZLOG(INFO) << name << " begin upload_tcp_file, type:" << kind;
    // Every file is sent; the first failure is the answer.
    for (const std::string& f : files) {
      const QZ_STATE r = upload_tcp_file(f, kind, 0);
      if (result == QZ_SUCCESS) result = r;
    }
  } else {
    struct stat st {};
    // Creates ./data/ when stat fails; the archive is written inside it.
    if (stat(kDataFolder, &st) != 0) mkdir(kDataFolder, 0755);
    const std::string archive = std::string(kDataFolder) + ArchiveName(kind);
    QZLOG(INFO) << name << " begin zip_create, type:" << kind << " file_num:" << files.size();
    // Built and sent under a name of its own, then renamed: a transfer beside it never sees it half made.
    const std::string part = UniqueSiblingName(archive);
    std::string error;
    // On failure CreateZipArchive leaves no part file behind, so nothing needs removing here.
    if (!CreateZipArchive(part, files, error)) {
      QZLOG(ERROR) << name << "  zip_create error before upload file";
      QZLOG(DEBUG) << name << " " << error;
      return QZ_ERROR;
    }
    QZLOG(INFO) << name << " begin upload_tcp_file, type:" << kind << " file_num:" << files.size();
    // The part file is sent, not the final name; the kind doubles as its TCP file type.
    result = upload_tcp_file(part, kind, 0);
    // Runs whatever the upload result was; if the rename fails, the part file is removed and
    // result stays as it is.
    if (std::rename(part.c_str(), archive.c_str()) != 0) std::remove(part.c_str());
  }
  QZLOG(INFO) << name << " after upload_tcp_file, type:" << kind;
  // The register write follows only a successful obstacle upload; if it fails, success turns into
  // QZ_ERROR.
  if (result == QZ_SUCCESS && kind == kUploadKindObstacle &&
      !set_reg<unsigned int>(reg::AVOID_SET_RET, 1, gvcp_timing::kRegisterMs)) {
    result = QZ_ERROR;
  }
  return result;
}

// Looks up identifier in kDownloads, completes the local name with the row's extension, and
// receives over TCP within kDownloadTimeoutMs; the map archive type is then unpacked beside the
// local file. Example: path "log" with QZ_STRING_DEVICE_LOG_NAME becomes "log.zip", while
// "log.zip" stays as it is.
QZ_STATE DeviceGige::download_file(const char* path, int identifier, int msg_index) {
  const std::string name = device_info_.GetDeviceName(false);
  if (path == nullptr) {
    QZLOG(ERROR) << name << " file_name is NULL";
    return QZ_E_INPUT_ILLEGAL;
  }
  const DownloadKind* kind = nullptr;
  for (const DownloadKind& k : kDownloads) {
    if (k.identifier == identifier) kind = &k;
  }
  if (kind == nullptr) {
    QZLOG(ERROR) << name << " not support file_type:" << identifier << " error when download_file";
    return QZ_E_FILE_INVALID;
  }
  std::string local = path;
  if (!EndsWith(local, kind->extension)) local += kind->extension;
  SocketTcp tcp;
  if (!open_file_channel(tcp)) {
    QZLOG(ERROR) << name << " init tcp_file_socket error, localip:" << device_info_.localip
                 << " remoteip:" << device_info_.remoteip;
    return QZ_E_NETWORK_ERROR;
  }
  const QZ_STATE state =
      file_transfer_state(tcp.RecvFile(local.c_str(), kind->file_type, msg_index, kDownloadTimeoutMs), kind->file_type,
                          true);
  if (state != QZ_SUCCESS) return state;
  // Extraction problems are only logged; the download itself succeeded, so QZ_SUCCESS is returned
  // either way.
  if (kind->file_type == kMapArchiveFileType) {
    std::vector<std::string> refused;
    const int rc = ExtractZipArchive(local, FolderOf(local), refused);
    for (const std::string& entry : refused) {
      QZLOG(ERROR) << name << " zip_extract refused entry outside the folder:" << entry;
    }
    if (rc != 0) QZLOG(ERROR) << name << " zip_extract error, ret:" << rc;
  }
  return QZ_SUCCESS;
}

// A write sends text as a string, with no local file. A read receives a file, loads it and
// replaces text only when the load succeeds, so text is untouched on any failure.
bool DeviceGige::devmem_text_by_tcp(unsigned int address, std::string& text, bool read) {
  const std::string name = device_info_.GetDeviceName(false);
  const int file_type = TextFileType(address, read);
  // 0 means the address has no TCP text type in this direction, e.g. a write to CAPABILITY_ADDR.
  if (file_type == 0) {
    QZLOG(ERROR) << name << "  not support this string type:" << 0 << " mem_addr:" << get_regname(address);
    return false;
  }
  SocketTcp tcp;
  if (!open_file_channel(tcp)) {
    QZLOG(ERROR) << name << " init tcp_file_socket error, mem_addr:" << get_regname(address);
    return false;
  }
  if (!read) return file_transfer_state(tcp.SendString(text, file_type), file_type, false) == QZ_SUCCESS;
  // Received under a name of its own, read, then renamed to "./tmp.json": transfers of several devices
  // at once each read their own text, and the file left behind is always a whole one.
  const std::string part = UniqueSiblingName(kTmpJson);
  if (file_transfer_state(tcp.RecvFile(part.c_str(), file_type, 0, kDownloadTimeoutMs), file_type, true) !=
      QZ_SUCCESS) {
    return false;
  }
  std::string received;
  std::string path = part;
  const bool got = Config::GetInstance().OperateFileString(received, path, false) == 0;
  // Renamed whether or not the load worked, so ./tmp.json holds the last received text; if the
  // rename fails, the part file is removed.
  if (std::rename(part.c_str(), kTmpJson) != 0) std::remove(part.c_str());
  if (got) text = received;
  return got;
}

}  // namespace SQAPI
