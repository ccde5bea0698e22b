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
// The time and date of the DOS clock (int 21h 2Ch and 2Ah) in a style.
rtl::PString TimeText(char style);
rtl::PString DateText(char style);
// The same texts for a given time and date; dayOfWeek 0 is Sunday.
rtl::PString FormatTime(uint8_t hour, uint8_t minute, uint8_t second, char style);
rtl::PString FormatDate(uint16_t year, uint8_t month, uint8_t day, uint8_t dayOfWeek, char style);
void SetCursorShape(char shape);
void HideCursor();
void RestoreCursor();
void SetHardwareCursor(uint8_t column, uint8_t row);
bool ShiftPressed();
bool FileExists(const rtl::PString& name);

}  // namespace console
