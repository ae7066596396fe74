// Settings of the communication tool from "./conf/QZSQAPP.ini", the file of the access codes.
#pragma once

#include <QString>

// The FTP page's initial password: the setting comm/ftp_password, "kolb" when it is not set. Never logged.
QString DefaultFtpPassword();
