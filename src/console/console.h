// Console presentation: framed boxes, cursor shapes, the closing move of a
// report, number input, the highlight-bar list menus and menu mode.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "base/base.h"

// ---- frames.cpp -------------------------------------------------------------

void FramedBox(int16_t Left, int16_t Top, int16_t Right, int16_t Bottom,
               int16_t TextColour, int16_t Background);
// 'O' off, 'B' block, 'S' small.
void SetCursorShape(char Shape);
// Four line ends, then the cursor to column 1, row 17.
void EndReport();
void WriteText(const Text& T);
// Code page 437 text, then a line end.
void WriteLine(std::string_view S);

// ---- fields.cpp ---------------------------------------------------------------

// Cp437 at Col, Row, cut or padded with blanks to Width cells (and to the
// screen's edge), in colours Attr; the cursor does not move.
void PutField(int Col, int Row, std::string_view Cp437, int Width, uint8_t Attr);
// The colour attribute of a text colour on a background.
uint8_t Colours(int Text, int Background);

// ---- numberinput.cpp ----------------------------------------------------------

// The console's integer read: lines until one holds a non-blank character,
// its first word through TextToNumber. A malformed answer, one outside
// -32768..32767, or end of input is the run-time error stop 106, its
// reason naming Prompt (the prompt's words) and what was typed.
int16_t ReadNumber(std::string_view Prompt);
// The console's line input into a text: exactly the typed characters
// (empty after RETURN alone or at the end of input).
void ReadText(Text& T);

// ---- listmenu.cpp -------------------------------------------------------------

// One key for a highlight bar; in a terminal that has become too small it
// first waits for a resize.
int ReadMenuKey();
void NavigateKey(int Key, int16_t& Side, int16_t& Position);
// The six submenus of menu mode. RETURN sets OptionCode to the option of
// the chosen item (YesNoMenu leaves it and sets ValueText to "yes" or "no";
// AreaTypesMenu and MessageStatusMenu set ValueText to the item's number);
// ESC sets OptionCode to OptMenuBack and leaves ValueText.
void YesNoMenu(Text& ValueText, uint16_t& OptionCode);
void SecuritySetMenu(uint16_t& OptionCode);
void FlagSettingsMenu(uint16_t& OptionCode);
void MoreSettingsMenu(uint16_t& OptionCode);
void AreaTypesMenu(Text& ValueText, uint16_t& OptionCode);
void MessageStatusMenu(Text& ValueText, uint16_t& OptionCode);

// ---- menumode.cpp -------------------------------------------------------------

// The menu screen and its bar, over the parameter block: the choice in
// OptionCode (and ValueText), the panel's range and group texts edited in
// place. MenuPosition is the main menu's line that had the bar last, and
// keeps it for the next pass; SecondValueText is never touched.
void RunMenuMode(ParameterBlock& P);
void DrawParameterPanel(const Text& FirstAreaText, const Text& LastAreaText,
                        const Text& GroupText);
void EditParameterPanel(Text& FirstAreaText, Text& LastAreaText, Text& GroupText,
                        int& Key);
void WriteParameterField(int Field, const Text& FirstAreaText, const Text& LastAreaText,
                         const Text& GroupText);
