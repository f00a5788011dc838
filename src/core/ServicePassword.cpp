/*
 * Keeps a password as one text line of four fields separated by '$' and checks answers against it.
 * Setting a password draws a fresh salt, derives the key and replaces the file. Checking reads the
 * count and salt back from the line, derives a key from the answer in the same way and compares
 * the two keys.
 */
#include "core/ServicePassword.h"

#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSaveFile>

namespace {

// Used for new hashes only: a check takes the count from the file, so changing this leaves
// existing files valid. kKeyLength is not stored, and changing it makes every existing hash fail
// on size.
constexpr int kIterations = 20000;
constexpr int kKeyLength = 32;

QByteArray Derive(const QString& password, const QByteArray& salt, int iterations) {
    return Pbkdf2Sha256(password.toUtf8(), salt, iterations, kKeyLength);
}

// Looks at every byte even after a difference, so the time taken does not tell how many leading
// bytes agree.
bool SameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

QByteArray Pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations,
                        int length) {
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    QByteArray key;
    // Each block adds 32 bytes and is numbered from 1, high byte first; a length of 32 takes one
    // block, 33 takes two and is cut at the end.
    for (quint32 block = 1; key.size() < length; ++block) {
        const char index[4] = {char(block >> 24), char(block >> 16), char(block >> 8), char(block)};
        mac.reset();
        mac.addData(salt);
        mac.addData(index, 4);
        QByteArray u = mac.result();
        QByteArray t = u;
        // The first HMAC above counts as iteration 1; each further one hashes the previous result
        // and is XORed into the block.
        for (int i = 1; i < iterations; ++i) {
            mac.reset();
            mac.addData(u);
            u = mac.result();
            for (qsizetype j = 0; j < t.size(); ++j)
                t[j] = char(t[j] ^ u[j]);
        }
        key += t;
    }
    return key.left(length);
}

QString ServicePasswordFile(const QString& appDir) {
    return QDir(appDir).filePath(QStringLiteral("ServicePassword.hash"));
}

QByteArray HashServicePassword(const QString& password) {
    QByteArray salt(16, '\0');
    // Filled as four 32-bit numbers, so the salt's size must stay a multiple of 4.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), salt.size() / 4);
    return "pbkdf2-sha256$" + QByteArray::number(kIterations) + '$' + salt.toHex() + '$' +
           Derive(password, salt, kIterations).toHex();
}

bool SetServicePassword(const QString& appDir, const QString& password) {
    // QSaveFile replaces the target only in commit(), so a failed write leaves the previous
    // password in force.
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
    // The upper bound keeps a damaged count from holding up the program with an endless
    // derivation.
    if (!ok || iterations <= 0 || iterations > 10000000) return false;
    const QByteArray salt = QByteArray::fromHex(parts[2]);
    const QByteArray expected = QByteArray::fromHex(parts[3]);
    if (salt.isEmpty() || expected.isEmpty()) return false;
    return SameBytes(Derive(answer, salt, iterations), expected);
}
