#pragma once

#include <exception>
#include <string>

// The platform's exception class: every error the platform raises derives from it, and the
// application's standard report shows its message.
class Exception : public std::exception {
public:
    explicit Exception(std::u16string message);

    const std::u16string& Message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    std::u16string m_message;
    std::string m_utf8;
};
