// Ordering of version texts and firmware date tags. Version texts such as "1.2.11" or "1.10.0_beta": the leading dotted numbers compare as
// numbers, group by group (a missing group counts as 0); whatever follows them is ignored.
#pragma once

#include <string>

namespace SQAPI {

// Negative, 0 or positive as a orders before, with or after b. A text without a leading number
// orders before every text with one.
int CompareDottedVersion(const std::string& a, const std::string& b);

// The firmware date tag ("_yymmdd", from the first '_' of the version text) sorts before date_tag:
// byte-wise over the first min(tag length, 7) bytes, a shorter tag that is equal so far first.
bool FirmwareTagBefore(const std::string& tag, const char* date_tag);

}  // namespace SQAPI
