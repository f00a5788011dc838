#include "core/ServicePassword.h"

#include <QDir>
#include <QFile>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSaveFile>

namespace {

constexpr int kIterations = 20000;
constexpr int kKeyLength = 32;

QByteArray Derive(const QString& password, const QByteArray& salt, int iterations) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              iterations, kKeyLength);
}

bool SameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

QString ServicePasswordFile(const QString& appDir) {
    return QDir(appDir).filePath(QStringLiteral("ServicePassword.hash"));
}

QByteArray HashServicePassword(const QString& password) {
    QByteArray salt(16, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), salt.size() / 4);
    return "pbkdf2-sha256$" + QByteArray::number(kIterations) + '$' + salt.toHex() + '$' +
           Derive(password, salt, kIterations).toHex();
}

bool SetServicePassword(const QString& appDir, const QString& password) {
    QSaveFile file(ServicePasswordFile(appDir));
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(HashServicePassword(password) + '\n');
    return file.commit();
}

bool IsServicePassword(const QString& appDir, const QString& answer) {
    if (answer.isEmpty()) return false;
    QFile file(ServicePasswordFile(appDir));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QList<QByteArray> parts = file.readLine().trimmed().split('$');
    if (parts.size() != 4 || parts[0] != "pbkdf2-sha256") return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations <= 0 || iterations > 10000000) return false;
    const QByteArray salt = QByteArray::fromHex(parts[2]);
    const QByteArray expected = QByteArray::fromHex(parts[3]);
    if (salt.isEmpty() || expected.isEmpty()) return false;
    return SameBytes(Derive(answer, salt, iterations), expected);
}
