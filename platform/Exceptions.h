#pragma once
// The exception classes of the desktop layer. Every one carries a message
// only; whatever leaves an event handler is shown by Application's error box.
#include <stdexcept>
#include <string>

namespace platform {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }
    std::string Message;
};

#define PLATFORM_EXCEPTION(Name)                                         \
    class Name : public Exception {                                     \
    public:                                                              \
        using Exception::Exception;                                      \
    };

PLATFORM_EXCEPTION(EConvertError)
PLATFORM_EXCEPTION(EInOutError)
PLATFORM_EXCEPTION(EMathError)
PLATFORM_EXCEPTION(EListError)
PLATFORM_EXCEPTION(EPrinter)
PLATFORM_EXCEPTION(EIniFileException)
PLATFORM_EXCEPTION(EInvalidGraphic)

#undef PLATFORM_EXCEPTION

}  // namespace platform
