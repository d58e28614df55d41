// Menu mode: to be written.
#include "console/console.h"

void RunMenuMode(Text& OptionText, uint16_t& OptionCode, bool&, Text&, Text&, Text&, Text&,
                 Text&) {
  OptionCode = 30;
  OptionText = MakeText("NULL");
}
void DrawParameterPanel(const Text&, const Text&, const Text&) {}
void EditParameterPanel(Text&, Text&, Text&, int&) {}
void WriteParameterField(int, const Text&, const Text&, const Text&) {}
