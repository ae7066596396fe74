/*
 * Writes a byte vector to a host file as a binary, truncating write, and reports each failure
 * (empty buffer, open, write, close) with its own error line and a false result.
 */
#include "buffer_file.h"

#include <fstream>

#include "qz_log.h"

namespace SQAPI {

bool writeBufferToFile(const std::vector<uint8_t>& buffer, const std::string& path) {
  if (buffer.empty()) {
    QZLOG(ERROR) << "写入文件失败，buffer为空: " << path;
    return false;
  }
  // Binary mode keeps the bytes untranslated, and trunc discards any earlier, longer content.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out.is_open()) {
    QZLOG(ERROR) << "无法打开文件: " << path;
    return false;
  }
  out.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
  if (!out) {
    QZLOG(ERROR) << "写入文件时发生错误: " << path;
    return false;
  }
  // The stream is closed explicitly so a failure while flushing on close is caught, not lost in
  // the destructor.
  out.close();
  if (out.fail()) {
    QZLOG(ERROR) << "关闭文件时发生错误: " << path;
    return false;
  }
  QZLOG(INFO) << "成功将数据写入文件: " << path;
  return true;
}

}  // namespace SQAPI
