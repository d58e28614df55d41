// Area type and status: to be written.
#include "areas/areas.h"

void ChangeAreaType(int16_t&, int16_t&, int16_t&, Text&) {}
void ChangeAreaStatus(int16_t&, int16_t&, int16_t&, Text&) {}
