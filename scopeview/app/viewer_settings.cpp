/*
 * Loads the viewer's settings once: it reads the saving folder from the INI file, creates the
 * data, log, conf and params folders, and loads the byte blob. When the blob cannot be read, it is
 * built from the defaults and written out. GetByte and SetByte first pad a short blob with
 * defaults up to the index asked for, and SetByte then rewrites the whole file through Save.
 */
#include "viewer_settings.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace {

const char* const kIniFile = "./conf/QZSQAPP.ini";
const char* const kBlobFile = "./conf/QzViewerParam.qvp";

}  // namespace

ViewerSettings& ViewerSettings::Instance() {
  static ViewerSettings* const settings = new ViewerSettings;  // never destroyed
  return *settings;
}

uint8_t ViewerSettings::DefaultByte(int index) {
  switch (index) {
    case 0: case 5: case 9: case 10: return 1;
    case 1: return 25;
    case 2: return 5;
    case 8: return 0x34;
    default: return 0;
  }
}

ViewerSettings::ViewerSettings() {
  QSettings ini(QString::fromUtf8(kIniFile), QSettings::IniFormat);
  ini.setIniCodec("UTF-8");
  const QString save_path = ini.value("config/img_save_path", QStringLiteral("./data")).toString();
  img_save_path_ = save_path.toLocal8Bit().toStdString();
  log_folder_ = "./log/";
  QDir dir;
  dir.mkpath(save_path);
  dir.mkpath(QString::fromStdString(log_folder_));
  dir.mkpath(QStringLiteral("./conf/"));
  dir.mkpath(QStringLiteral("./params/"));

  QFile file(QString::fromUtf8(kBlobFile));
  if (file.open(QIODevice::ReadOnly)) {
    blob_ = file.readAll();
    file.close();
  } else {
    // An unreadable blob becomes 25 default bytes, indices 0 to 24. If Save then fails, the
    // defaults still stay in memory.
    for (int i = 0; i < kDefaultSize; ++i) blob_.append(static_cast<char>(DefaultByte(i)));
    Save();
  }
  // Opened for writing without discarding its content.
  QFile probe(QString::fromUtf8(kBlobFile));
  writable_ = probe.open(QIODevice::ReadWrite);
  probe.close();
}

// Each padding byte gets the default of its own index. A 3-byte blob asked for index 5 gains
// DefaultByte(3), (4) and (5), which are 0, 0 and 1.
void ViewerSettings::Extend(int index) {
  while (blob_.size() < index + 1) blob_.append(static_cast<char>(DefaultByte(blob_.size())));
}

uint8_t ViewerSettings::GetByte(int index) {
  if (index < 0) return 0;
  Extend(index);
  return static_cast<uint8_t>(blob_.at(index));
}

void ViewerSettings::SetByte(int index, int value) {
  if (index < 0) return;
  Extend(index);
  // Only the low 8 bits are kept: a value of 300 is stored as 44.
  blob_[index] = static_cast<char>(value & 0xFF);
  Save();
}

void ViewerSettings::Save() const {
  QFile file(QString::fromUtf8(kBlobFile));
  // Truncate replaces the whole file. If it cannot be opened, the change stays in memory only.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  file.write(blob_);
  file.close();
}
