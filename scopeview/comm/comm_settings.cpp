/*
 * Reads the FTP password default from the ini file, decoded as UTF-8.
 */
#include "comm_settings.h"

#include <QSettings>

QString DefaultFtpPassword() {
  QSettings ini(QStringLiteral("./conf/QZSQAPP.ini"), QSettings::IniFormat);
  ini.setIniCodec("UTF-8");
  return ini.value(QStringLiteral("comm/ftp_password"), QStringLiteral("kolb")).toString();
}
