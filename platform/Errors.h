#pragma once

#include <QString>
#include <stdexcept>

// Errors of the system are exceptions that carry the message text shown to the operator.
// A few kinds stand apart because callers treat them differently.
class KvError : public std::runtime_error
{
public:
    explicit KvError(const QString &message)
        : std::runtime_error(message.toStdString())
        , fMessage(message)
    {
    }
    const QString &Message() const { return fMessage; }

private:
    QString fMessage;
};

// A broken internal assumption, such as a configuration naming a class that does not exist.
class EAssertionFailed : public KvError
{
public:
    using KvError::KvError;
};

// A file, device or network operation that failed.
class EInOutError : public KvError
{
public:
    using KvError::KvError;
};

// A text that does not convert to the number or value it should hold.
class EConvertError : public KvError
{
public:
    using KvError::KvError;
};

// The message of any exception, for the places that show an error's own text.
inline QString ErrorMessage(const std::exception &e)
{
    if (auto kv = dynamic_cast<const KvError *>(&e))
        return kv->Message();
    return QString::fromLocal8Bit(e.what());
}
