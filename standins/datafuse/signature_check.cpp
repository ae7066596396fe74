// Every export has exactly the signature that Camlink binds it with.
#include <type_traits>

#include "datafuse.h"

#define DATAFUSE_CHECK_SIGNATURE(name, result, arguments)                          \
  static_assert(std::is_same<decltype(::name), datafuse_signature::name>::value, \
                #name " differs from the signature Camlink binds");
QZ_DATAFUSE_ENTRY_POINTS(DATAFUSE_CHECK_SIGNATURE)
#undef DATAFUSE_CHECK_SIGNATURE
