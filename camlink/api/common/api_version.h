// The version text of this SDK.
#pragma once

namespace SQAPI {
// "major.minor.patch,yyyymmdd"; one static text, the same pointer on every call.
const char* ApiVersion();
}  // namespace SQAPI
