// The parameter block's state at the start of a run.
#include "base/base.h"

void ResetParameterBlock(ParameterBlock& P) {
  P = ParameterBlock{};
  P.MenuPosition = 1;
  P.GroupNumber = -1;
}
