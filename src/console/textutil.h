// Small text, time, date and cursor utilities of the local console.
#pragma once
#include <cstdint>

#include "rtl/pstring.h"

namespace console {

void StartTextUtil();  // the remembered cursor shape becomes "U"

rtl::PString IntToText(int32_t value, uint8_t width);
int16_t TextToInt(const rtl::PString& text);
rtl::PString PadRight(const rtl::PString& text, uint8_t width, char fill = ' ');
rtl::PString CentreText(const rtl::PString& text, uint8_t width, char fill = ' ');
rtl::PString UpperCase(const rtl::PString& text);
rtl::PString TimeText(char style);
rtl::PString DateText(char style);
void SetCursorShape(char shape);
void HideCursor();
void RestoreCursor();
void SetHardwareCursor(uint8_t column, uint8_t row);
bool ShiftPressed();
bool FileExists(const rtl::PString& name);

}  // namespace console
