// The back colour text that the shared part of a control makes its brush of, for the
// classes whose brush is ColorFromString's colour rather than the button's white.
#pragma once

#include "foundation/Conversions.h"
#include "platform/CString.h"

// A non-negative text that is not nine characters paints black; every negative value is
// transparent, -2 too (only the Button gives -2 a face of its own). The class stores the
// text as given itself afterwards (and takes a copy first: the text may be its own back
// colour, which the shared part overwrites).
inline CString BrushColorText(const CString& color)
{
    if (StringToInt(color) < 0)
        return CString(u"-1");
    return color.GetLength() != 9 ? CString(u"000000000") : color;
}
