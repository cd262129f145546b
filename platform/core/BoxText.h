// A message made fit for an error box: the box shows what stderr says whole, in words a
// person can read on screen.
#pragma once

#include <string>

// Every line of Text as valid UTF-8 (each byte that is not part of a valid sequence
// becomes U+FFFD, so that a file name is not silently changed into another), and a
// line of more than MaxBoxLine characters shortened in its middle to its first and
// last characters around an ellipsis: a long path keeps its start, its file name and
// what is wrong with it.
std::string BoxText(const std::string& Text);

// Text with each byte that is not part of a valid UTF-8 sequence replaced by U+FFFD: a
// file name of another encoding still shows, and shows that it is not what was typed.
std::string ValidUtf8(const std::string& Text);

constexpr int MaxBoxLine = 100;
