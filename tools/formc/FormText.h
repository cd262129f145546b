// The readable window description and its translation into the binary component stream
// that the program embeds. Build-time only.
//
//   object Form1: TForm1
//     Caption = ' [Varnoke] ...'      strings are UTF-8 here and stored in code page 949
//     ClientWidth = 235               integers
//     BorderStyle = bsDialog          identifiers (events too: OnCreate = FormCreate)
//     OldCreateOrder = False          True / False
//     object Image1: TImage
//       Picture.Data = TJPEGImage('a.jpg')   a picture block made from a JPEG file
//     end
//   end
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct FormTextError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Translates Text; picture files are looked up relative to BaseDir unless absolute.
// Raises FormTextError naming the line and the fault.
std::vector<std::uint8_t> CompileFormText(const std::string& Text, const std::string& BaseDir);

// UTF-8 to code page 949; FormTextError when a character has no code there.
std::string Utf8ToCp949(const std::string& Text);
