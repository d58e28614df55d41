// Access flags: to be written.
#include "areas/areas.h"

void ChangeAccessFlags(int16_t&, int16_t&, int16_t&, Text&, Text&, int) {}
