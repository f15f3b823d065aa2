#pragma once
// Mask elements as the printing tests build them.
#include "printing/printmask.h"

#include <QString>

#include <cstdint>

namespace karto::test {

// An element of type t with its caption, printed always.
inline MaskField Field(uint8_t t)
{
    MaskField f;
    f.Typ = t;
    f.Inhalt = MaskFieldCaption(t);
    f.DruckImmer = 1;
    return f;
}

// A fixed text, with a blank after it when opt4 is set.
inline MaskField Text(const QString& text, uint8_t opt4 = 0)
{
    MaskField f = Field(mfFixedText);
    f.Inhalt = text;
    f.Opt4 = opt4;
    return f;
}

} // namespace karto::test
