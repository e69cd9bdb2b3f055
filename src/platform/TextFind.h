// Finding a part in a text, in time linear in the text plus the part whatever they hold:
// the one substring search every text function, tokenizer and CString search goes
// through. Positions and results are those of std::u16string_view::find and rfind.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// The first position at or after `from` where `part` stands in `text`, or npos. An empty
// part is found at `from` itself while `from` is at most the text's length.
size_t FindPart(std::u16string_view text, std::u16string_view part, size_t from = 0);

// The last position at or before `before` where `part` starts in `text`, or npos. An empty
// part is found at the smaller of `before` and the text's length.
size_t FindLastPart(std::u16string_view text, std::u16string_view part,
                    size_t before = std::u16string_view::npos);

}  // namespace platform
