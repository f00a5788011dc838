#pragma once

#include <QString>
#include <stdexcept>

// The one exception type of the program: a readable message (UTF-8) for the
// event log or the operator. Conversions that must fail on bad text throw it.
// A failure of the operating system also carries the system's own words
// (often English): they are for the event log only, never for the operator.
class ELotbookError : public std::runtime_error {
public:
    explicit ELotbookError(const QString& message, const QString& systemText = QString())
        : std::runtime_error(message.toUtf8().toStdString()), m_systemText(systemText) {}
    QString Message() const { return QString::fromUtf8(what()); }
    QString SystemText() const { return m_systemText; }
    // The message as the event log keeps it: with the system's words, if any.
    QString LogText() const {
        return m_systemText.isEmpty()
                   ? Message()
                   : Message() + QStringLiteral(" [") + m_systemText + QLatin1Char(']');
    }

private:
    QString m_systemText;
};
