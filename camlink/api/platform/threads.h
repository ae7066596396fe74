// Native thread naming.
#pragma once

#include <string>
#include <thread>

namespace SQAPI {
namespace platform {

// The system keeps at most 15 bytes of a thread name; longer names are cut.
constexpr size_t kMaxNativeThreadName = 15;

void SetNativeThreadName(std::thread::native_handle_type thread, const std::string& name);
std::string GetNativeThreadName(std::thread::native_handle_type thread);

}  // namespace platform
}  // namespace SQAPI
