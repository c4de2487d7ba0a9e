/*
 * Points the grade store's entry dialog hook at the entry-changing window.
 */
#include "windows/grades/Instances.h"

#include "grades/KLNotensammlung.h"
#include "windows/grades/fNotensammlungEintragAendern.h"

void RegisterGradesWindows() { NotensammlungEintragDialog = NotensammlungEintragAendern; }
