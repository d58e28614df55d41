// Attribute toggles: to be written.
#include "areas/areas.h"

void SetAreaToggle(int16_t&, int16_t&, int16_t&, Text&, int) {}
