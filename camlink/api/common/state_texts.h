#pragma once

namespace SQAPI {
// Text of a QZ_STATE value; " Unknow Error" for any other value. Never null.
const char* StateText(int state);
}  // namespace SQAPI
