#pragma once

#include <string>
#include <string_view>

namespace quellary {

// The value a reader gets from a key's raw value: the text before its first zero byte (the
// profile functions hand values over as C strings), then one pair of matching quotes (both " or
// both ') around the whole of that dropped.
std::string_view decodeProfileValue(std::string_view rawValue);

// The text a stored value reads back as: the text before its first zero byte (a value is
// written as a C string), with each CR and LF as a blank, since either would end the line and
// start a new key or section.
std::string storableProfileValue(std::string_view value);

// The text to put after "=" so that decodeProfileValue gives the storable value back: a value
// that begins or ends with a blank or tab, or sits inside a pair of matching quotes, is put
// inside double quotes (readers drop those blanks and quotes otherwise).
std::string encodeProfileValue(std::string_view storableValue);

} // namespace quellary
