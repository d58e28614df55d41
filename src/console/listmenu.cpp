// The highlight-bar list menus: to be written.
#include "console/console.h"

void NavigateKey(int, int16_t&, int16_t&) {}
void YesNoMenu(Text&, int16_t&) {}
void SecuritySetMenu(int16_t&) {}
void FlagSettingsMenu(int16_t&) {}
void MoreSettingsMenu(int16_t&) {}
void AreaTypesMenu(Text&, int16_t&) {}
void MessageStatusMenu(Text&, int16_t&) {}
