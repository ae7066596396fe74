// Entry points of the Rockchip MPP decoder library, bound by name while Camlink loads (from the MPP
// holder, which has no library on this platform, so every one of them stays empty here).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace SQAPI {
namespace mpp {

// The parts of MPP's public interface that the JPEG decoder uses.
using MPP_RET = int;
using MppBufferType = int;
using MppBufferMode = int;
using MppCtxType = int;
using MppCodingType = int;
using MppMetaKey = int;
using MppPortType = int;
using MppPollType = int;

// The operation table that mpp_create hands out, in MPP's layout.
struct MppApi_t {
  uint32_t size;
  uint32_t version;
  MPP_RET (*decode)(void* ctx, void* packet, void** frame);
  MPP_RET (*decode_put_packet)(void* ctx, void* packet);
  MPP_RET (*decode_get_frame)(void* ctx, void** frame);
  MPP_RET (*encode)(void* ctx, void* frame, void** packet);
  MPP_RET (*encode_put_frame)(void* ctx, void* frame);
  MPP_RET (*encode_get_packet)(void* ctx, void** packet);
  MPP_RET (*isp)(void* ctx, void* dst, void* src);
  MPP_RET (*isp_put_frame)(void* ctx, void* frame);
  MPP_RET (*isp_get_frame)(void* ctx, void** frame);
  MPP_RET (*poll)(void* ctx, MppPortType port, MppPollType timeout);
  MPP_RET (*dequeue)(void* ctx, MppPortType port, void** task);
  MPP_RET (*enqueue)(void* ctx, MppPortType port, void* task);
  MPP_RET (*reset)(void* ctx);
  MPP_RET (*control)(void* ctx, int command, void* param);
  uint32_t reserved[16];
};

// X(name, result, (arguments)), the 21 names in table order.
#define QZ_MPP_ENTRY_POINTS(X)                                                                          \
  X(mpp_buffer_get_ptr_with_caller, void*, (void* buffer, const char* caller))                          \
  X(mpp_buffer_get_with_tag, MPP_RET,                                                                   \
    (void* group, void** buffer, size_t size, const char* tag, const char* caller))                     \
  X(mpp_buffer_group_get, MPP_RET,                                                                      \
    (void** group, MppBufferType type, MppBufferMode mode, const char* tag, const char* caller))        \
  X(mpp_buffer_group_limit_config, MPP_RET, (void* group, size_t size, unsigned count))                 \
  X(mpp_buffer_group_put, MPP_RET, (void* group))                                                       \
  X(mpp_buffer_put_with_caller, MPP_RET, (void* buffer, const char* caller))                            \
  X(mpp_create, MPP_RET, (void** context, MppApi_t** operations))                                       \
  X(mpp_destroy, MPP_RET, (void* context))                                                              \
  X(mpp_frame_deinit, MPP_RET, (void** frame))                                                          \
  X(mpp_frame_get_buffer, void*, (void* frame))                                                         \
  X(mpp_frame_init, MPP_RET, (void** frame))                                                            \
  X(mpp_frame_set_buffer, MPP_RET, (void* frame, void* buffer))                                         \
  X(mpp_init, MPP_RET, (void* context, MppCtxType type, MppCodingType coding))                          \
  X(mpp_osal_calloc, void*, (const char* caller, size_t size))                                          \
  X(mpp_packet_deinit, MPP_RET, (void** packet))                                                        \
  X(mpp_packet_get_size, MPP_RET, (void* packet))                                                       \
  X(mpp_packet_init, MPP_RET, (void** packet, void* data, size_t size))                                 \
  X(mpp_packet_init_with_buffer, MPP_RET, (void** packet, void* buffer))                                \
  X(mpp_set_log_level, void, (int level))                                                               \
  X(mpp_task_meta_set_frame, MPP_RET, (void* task, MppMetaKey key, void* frame))                        \
  X(mpp_task_meta_set_packet, MPP_RET, (void* task, MppMetaKey key, void* packet))

#define QZ_MPP_DECLARE(name, result, arguments) extern const std::function<result arguments> name;
QZ_MPP_ENTRY_POINTS(QZ_MPP_DECLARE)
#undef QZ_MPP_DECLARE

// True when the MPP library itself is loaded.
bool Loaded();
// True when all 17 names that the JPEG decoder calls are bound.
bool DecoderNamesBound();

}  // namespace mpp
}  // namespace SQAPI
