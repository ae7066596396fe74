// Operations of InterfaceGige whose parts are still to be built: the "not supported" answers (-1,
// false) meanwhile.
#include "interface_gige.h"

namespace SQAPI {

}  // namespace SQAPI
