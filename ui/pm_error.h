// The error box for the last window-system error: its severity word and its code.
#pragma once

#include <QString>
#include <cstdint>

namespace rdl {

// The last error as the windowing layer recorded it: severity in the high 16 bits (0 none,
// 4 warning, 8 error, 12 severe, 16 unrecoverable), the code in the low 16 bits.
void SetLastPMError(uint32_t error);
uint32_t LastPMError();

// The box's text for an error: text + " - " + severity word + " Error Code:0x0" + four hex digits.
QString PMErrorText(const QString& text, uint32_t error);

// Shows the box "Rondelay Error!" for the last error with the text in front; false (no box)
// when no error is recorded.
bool ShowPMError(const QString& text);

}  // namespace rdl
