/*
 * Sets the NotensammlungEintragDialog hook to NotensammlungEintragAendern when
 * RegisterGradesWindows runs.
 */
#include "grades/windows/Instances.h"

#include "grades/KLNotensammlung.h"
#include "grades/windows/fNotensammlungEintragAendern.h"

void RegisterGradesWindows() { NotensammlungEintragDialog = NotensammlungEintragAendern; }
