#pragma once

namespace qzpl {

// Called by a detection right before it starts its tree thread; whatever it throws is what a
// failing thread start throws (tests). Null for none.
using TreeThreadHook = void (*)();
void setTreeThreadHook(TreeThreadHook hook);
TreeThreadHook treeThreadHook();

}  // namespace qzpl
