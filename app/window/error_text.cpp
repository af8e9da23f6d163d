/*
 * Builds the error box's text and the plain-text copy of a message box, both by simple
 * concatenation.
 */
#include "app/window/error_text.h"

namespace quellary {

std::string errorBoxText(const std::string& message)
{
    // Where char is signed, bytes above 127 would compare as negative and get no full stop, hence
    // the casts.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + '.';
    return message;
}

std::string messageBoxCopyText(const std::string& title, const std::string& text,
                               const std::vector<std::string>& buttonCaptions, const std::string& lineBreak)
{
    const std::string rule = "---------------------------" + lineBreak;
    std::string buttons;
    for (const std::string& caption : buttonCaptions)
        buttons += caption + "   ";
    return rule + title + lineBreak + rule + text + lineBreak + rule + buttons + lineBreak + rule;
}

} // namespace quellary
