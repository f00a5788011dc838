#pragma once

#include <QString>

// The service password opens the settings and the exit whatever Settings.xml
// says. It is not part of the program: the installation keeps it beside the
// executable as a salted PBKDF2 hash in "ServicePassword.hash".

QString ServicePasswordFile(const QString& appDir);

// The file's line for `password`: "pbkdf2-sha256$iterations$salt$hash" (hex).
QByteArray HashServicePassword(const QString& password);

// Writes a new service password for the installation; false on a write error.
bool SetServicePassword(const QString& appDir, const QString& password);

// True when `answer` is the installation's service password. An empty answer,
// a missing or unreadable file never match.
bool IsServicePassword(const QString& appDir, const QString& answer);

// PBKDF2 with HMAC-SHA-256: `length` bytes of key from `password` and `salt`.
QByteArray Pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations,
                        int length);
