// The viewer's settings: the saving folder from "./conf/QZSQAPP.ini" (only read) and the settings
// blob "./conf/QzViewerParam.qvp", one byte per setting, kept in memory and rewritten whole on every
// change. Both paths are relative to the working directory. Used on the GUI thread only.
#pragma once

#include <QByteArray>

#include <string>

class ViewerSettings {
 public:
  // The process's settings, loaded on the first call (in main, before any other thread exists).
  static ViewerSettings& Instance();

  // Loads the settings of the working directory; Instance holds the one the program uses.
  ViewerSettings();

  // Byte `index` of the blob; a short blob is first extended with the defaults (in memory only).
  uint8_t GetByte(int index);
  // Stores the low 8 bits of `value` at `index`, then saves.
  void SetByte(int index, int value);
  // Writes the whole blob; a failure is silent.
  void Save() const;

  const QByteArray& blob() const { return blob_; }
  bool writable() const { return writable_; }
  const std::string& img_save_path() const { return img_save_path_; }
  const std::string& log_folder() const { return log_folder_; }

  // The default of setting `index`: what a missing file is created with and a short one extended with.
  static uint8_t DefaultByte(int index);
  static constexpr int kDefaultSize = 25;

 private:
  void Extend(int index);

  QByteArray blob_;
  bool writable_ = false;
  std::string img_save_path_;
  std::string log_folder_;
};
