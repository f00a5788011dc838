/*
 * Turns the application folder into the name by which its copies find each other.
 */
#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>

TSingleInstance::TSingleInstance(const QString& appDir, QObject* parent)
    : QObject(parent), m_name(ServerName(appDir)) {}

QString TSingleInstance::ServerName(const QString& appDir) {
    // Absolute and cleaned first: "/opt/a/" and "/opt/b/../a" give one name.
    const QByteArray key = QDir::cleanPath(QDir(appDir).absolutePath()).toUtf8();
    return QStringLiteral("Lotbook-") +
           QString::fromLatin1(
               QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16));
}
