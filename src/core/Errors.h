#pragma once

#include <QString>
#include <stdexcept>

// The one exception type of the program: a readable message (UTF-8) for the
// event log or the operator. Conversions that must fail on bad text throw it.
class ELotbookError : public std::runtime_error {
public:
    explicit ELotbookError(const QString& message)
        : std::runtime_error(message.toUtf8().toStdString()) {}
    QString Message() const { return QString::fromUtf8(what()); }
};
