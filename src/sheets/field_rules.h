// The checks behind the pages' edit boxes, window-free: an integer box (with or without limits)
// and a text box with a maximum length, each giving the standard warning with its numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct FieldLimit;

// The box's text as an integer: blanks around the number are allowed, nothing else. With a
// limit the number must lie in its range. The warning when the text cannot be stored:
// "Please enter an integer." or "Please enter an integer between %1 and %2.", filled in.
std::optional<std::string> CheckIntegerText(const std::string& text, const FieldLimit* limit,
                                            int32_t& value);

// The key of a caption's mnemonic: the lower-case letter or digit after its one '&' ("&&" is a
// literal '&'); 0 when it has none.
char MnemonicKey(std::string_view caption);

// "Please enter no more than %1 characters." when the text holds more than maxChars characters
// (0: no limit).
std::optional<std::string> CheckTextLength(const std::string& text, size_t maxChars);
