// Operations of InterfaceGige whose parts are still to be built: the "not supported" answers (-1,
// false) meanwhile.
#include "interface_gige.h"

namespace SQAPI {

QZ_STATE InterfaceGige::GetNewFrame(int) { return QZ_ERROR; }
QZ_STATE InterfaceGige::GetNewFrame3D(int) { return QZ_ERROR; }
QZ_STATE InterfaceGige::GetNewFrame2D(int) { return QZ_ERROR; }
QZ_STATE InterfaceGige::ProcessFrame() { return QZ_ERROR; }
bool InterfaceGige::GetXYZ(float**, int&, int&, int&, int) { return false; }
QZ_STATE InterfaceGige::ProcessImage() { return QZ_ERROR; }
QZ_STATE InterfaceGige::ProcessImage2D() { return QZ_ERROR; }
QZ_STATE InterfaceGige::ProcessImage3D() { return QZ_ERROR; }
QZ_STATE InterfaceGige::ProcessW5Image() { return QZ_ERROR; }

}  // namespace SQAPI
