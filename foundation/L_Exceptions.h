#pragma once
// The program's exception family. Every failure that is raised carries a
// message text; internal errors name the class and method, a dash, and the
// text ("TAttributesInfo.LoadFromStream - Invalid header version").

#include <QString>
#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toStdString()) {}
    const QString& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FUtf8.c_str(); }

private:
    QString FMessage;
    std::string FUtf8;
};

// The text of any exception: the message of ours, what() of others.
inline QString ExceptionMessage(const std::exception& E)
{
    const auto* Ex = dynamic_cast<const Exception*>(&E);
    return Ex != nullptr ? Ex->Message() : QString::fromUtf8(E.what());
}

// Run-time library errors the base library raises under their usual names.
class EListError : public Exception { using Exception::Exception; };
class EPropertyError : public Exception { using Exception::Exception; };
class EArgumentOutOfRangeException : public Exception {
public:
    EArgumentOutOfRangeException() : Exception(QStringLiteral("Argument out of range")) {}
    using Exception::Exception;
};
class EConvertError : public Exception { using Exception::Exception; };
class EStreamError : public Exception { using Exception::Exception; };
class EReadError : public EStreamError { using EStreamError::EStreamError; };
class EWriteError : public EStreamError { using EStreamError::EStreamError; };
class EFileStreamError : public EStreamError { using EStreamError::EStreamError; };
class EFOpenError : public EFileStreamError { using EFileStreamError::EFileStreamError; };
class EFCreateError : public EFileStreamError { using EFileStreamError::EFileStreamError; };
class EInOutError : public Exception { using Exception::Exception; };
class EInvalidOpException : public Exception { using Exception::Exception; };
class EMathError : public Exception { using Exception::Exception; };
class EInvalidOp : public EMathError { using EMathError::EMathError; };
class EInvalidArgument : public EMathError { using EMathError::EMathError; };
class ERangeError : public Exception { using Exception::Exception; };
class EInvalidOperation : public Exception { using Exception::Exception; };
