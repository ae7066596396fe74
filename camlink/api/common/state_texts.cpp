// Texts of the QZ_STATE values.
#include "state_texts.h"

namespace SQAPI {
namespace {

// One row of the look-up: a QZ_STATE value and its printable text.
struct StateText {
  int state;
  const char* text;
};

// Every value appears once, so the first match is the only match. Each text begins with a space,
// as the fallback in StateText does. Negative values are errors, and the two positive ones are the
// QZ_W_ warnings.
constexpr StateText kStateTexts[] = {
    {0, " QZ_SUCCESS"},
    {-1, " QZ_ERROR"},
    {-2, " QZ_E_NOT_SUPPORT"},
    {-3, " QZ_E_NETWORK_ERROR"},
    {-4, " QZ_E_INPUT_ILLEGAL"},
    {-5, " QZ_E_RECONNECTING"},
    {-6, " QZ_E_DEVICE_ERROR"},
    {-7, " QZ_E_DEVICE_NEED_UPDATE"},
    {-8, " QZ_E_API_NEED_UPDATE"},
    {-9, " QZ_E_CTRL_PERMISS_ERROR"},
    {-10, " QZ_E_GET_DEVICEINFO_ERROR"},
    {-11, " QZ_E_IMAGE_SIZE_ERROR"},
    {-12, " QZ_E_IMAGE_PARTITION_ERROR"},
    {-13, " QZ_E_DEVICE_NOT_CONNECTED"},
    {-14, " QZ_E_DEVICE_INIT_FAILED"},
    {-15, " QZ_E_DEVICE_NOT_FOUND"},
    {-16, " QZ_E_FILE_INVALID"},
    {-17, " QZ_E_CRC_CHECK_FAILED"},
    {-18, " QZ_E_TIME_OUT"},
    {-19, " QZ_E_FRAME_LOSS"},
    {-20, " QZ_E_ENABLE_ANYSTREAM_FAILED"},
    {-21, " QZ_E_NOT_RECEIVE_STREAM"},
    {-22, " QZ_E_PARSE_STREAM_FAILED"},
    {-23, " QZ_E_PROCESS_IMAGE_FAILED"},
    {-24, " QZ_E_SETTING_NOT_ALLOWED"},
    {-25, " QZ_E_LOAD_DATAFUSELIB_ERROR"},
    {-26, " QZ_E_FUNCTION_CALL_LOGIC_ERROR"},
    {-27, " QZ_E_IPAPPDR_UNREACHABLE_ERROR"},
    {-28, " QZ_E_FRAME_ID_NOT_MATCH"},
    {-29, " QZ_E_FRAME_MULTI_MACHINE"},
    {2, " QZ_W_NOT_SUPPORT"},
    {25, " QZ_W_LOAD_DATAFUSELIB_ERROR"},
};

}  // namespace

// Linear scan of the table: -18 gives " QZ_E_TIME_OUT", while 1 or -30 falls through to the
// fallback.
const char* StateText(int state) {
  for (const auto& s : kStateTexts) {
    if (s.state == state) return s.text;
  }
  // A string literal with static storage, so the caller never frees it and it stays valid for the
  // whole process.
  return " Unknow Error";
}

}  // namespace SQAPI
