// Exception family and text helpers of the class-library stand-in.
#pragma once

#include "rtl/System.h"

#include <exception>

namespace zemfa {

class Exception : public std::exception {
public:
    explicit Exception(String Message = String()) : FMessage(std::move(Message)) {}
    ~Exception() override = default;

    const String& Message() const { return FMessage; }
    void SetMessage(const String& Value) { FMessage = Value; }
    const char* what() const noexcept override { return FMessage.c_str(); }
    // The class name as the class library reports it; CloneException matches on it.
    virtual const char* ClassName() const { return "Exception"; }

private:
    String FMessage;
};

#define ZEMFA_EXCEPTION_CLASS(Name, Base)                                                          \
    class Name : public Base {                                                                     \
    public:                                                                                        \
        using Base::Base;                                                                          \
        const char* ClassName() const override { return #Name; }                                   \
    }

// Silent exception: aborts an operation without an error message to show.
ZEMFA_EXCEPTION_CLASS(EAbort, Exception);
ZEMFA_EXCEPTION_CLASS(EConvertError, Exception);
ZEMFA_EXCEPTION_CLASS(EAssertionFailed, Exception);
ZEMFA_EXCEPTION_CLASS(EListError, Exception);
ZEMFA_EXCEPTION_CLASS(EOutOfMemory, Exception);
ZEMFA_EXCEPTION_CLASS(EDatabaseError, Exception);

// Error reported by the server or the client library.
class EJexError : public EDatabaseError {
public:
    EJexError(int32_t ErrorCode, int32_t ErrorNumber, const String& Message,
              const String& SQLErrorMsg)
        : EDatabaseError(Message), FErrorCode(ErrorCode), FErrorNumber(ErrorNumber),
          FSQLErrorMsg(SQLErrorMsg) {}
    const char* ClassName() const override { return "EJexError"; }

    // SQL code of the status vector (isc_sqlcode).
    int32_t ErrorCode() const { return FErrorCode; }
    // First error code of the status vector.
    int32_t ErrorNumber() const { return FErrorNumber; }
    const String& SQLErrorMsg() const { return FSQLErrorMsg; }

private:
    int32_t FErrorCode;
    int32_t FErrorNumber;
    String FSQLErrorMsg;
};

} // namespace zemfa
