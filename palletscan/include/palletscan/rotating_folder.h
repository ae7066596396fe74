#pragma once

#include <string>

#include "palletscan/export.h"

// Makes path a fresh, empty folder, keeping up to `keep` older generations under the names
// path + "_1" (the newest) ... path + "_<keep>"; the oldest one is deleted. A keep of 0 or less
// moves nothing and only makes sure the folder exists. Never throws; failures are logged.
QZPL_EXPORT void create_rotating_folder(std::string path, int keep);
