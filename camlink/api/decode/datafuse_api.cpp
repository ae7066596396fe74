#include "datafuse_api.h"

#include "dynamic_library.h"

namespace SQAPI {
namespace datafuse {

// Bound during static initialisation, in table order; as globals constructed after the holder, they are
// released before the holder frees the library.
#define QZ_DATAFUSE_BIND(name, result, arguments) \
  const std::function<result arguments> name = GetDatafuseLibrary()->GetFunction<result arguments>(#name);
QZ_DATAFUSE_LOAD_TIME_ENTRY_POINTS(QZ_DATAFUSE_BIND)
#undef QZ_DATAFUSE_BIND

std::function<datafuse_signature::W5GetPointCloud> BindW5GetPointCloud() {
  return GetDatafuseLibrary()->GetFunction<datafuse_signature::W5GetPointCloud>("W5GetPointCloud");
}

bool Loaded() { return GetDatafuseLibrary()->module() != nullptr; }

}  // namespace datafuse

// The MPP names are bound after the Datafuse names, from the MPP holder.
namespace mpp {

#define QZ_MPP_BIND(name, result, arguments) \
  const std::function<result arguments> name = GetMppLibrary()->GetFunction<result arguments>(#name);
QZ_MPP_ENTRY_POINTS(QZ_MPP_BIND)
#undef QZ_MPP_BIND

bool Loaded() { return GetMppLibrary()->module() != nullptr; }

bool DecoderNamesBound() {
  return mpp_buffer_get_ptr_with_caller && mpp_buffer_get_with_tag && mpp_buffer_group_get &&
         mpp_buffer_group_limit_config && mpp_buffer_group_put && mpp_buffer_put_with_caller && mpp_create &&
         mpp_destroy && mpp_frame_deinit && mpp_frame_get_buffer && mpp_frame_init && mpp_frame_set_buffer &&
         mpp_init && mpp_packet_deinit && mpp_packet_init_with_buffer && mpp_task_meta_set_frame &&
         mpp_task_meta_set_packet;
}

}  // namespace mpp
}  // namespace SQAPI
