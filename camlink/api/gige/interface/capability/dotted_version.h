// Ordering of version texts such as "1.2.11" or "1.10.0_beta": the leading dotted numbers compare as
// numbers, group by group (a missing group counts as 0); whatever follows them is ignored.
#pragma once

#include <string>

namespace SQAPI {

// Negative, 0 or positive as a orders before, with or after b. A text without a leading number
// orders before every text with one.
int CompareDottedVersion(const std::string& a, const std::string& b);

}  // namespace SQAPI
