/*
 * Converts the message to UTF-8 once, so what() only returns a pointer.
 */
#include "platform/sysutils/Exception.h"

#include "platform/text/Utf.h"

Exception::Exception(std::u16string message) : m_message(std::move(message)), m_utf8(text::toUtf8(m_message))
{
}
