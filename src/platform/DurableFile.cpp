#include "platform/DurableFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

bool SyncToDisk(QFile& file, QString* error) {
#ifdef Q_OS_WIN
    if (_commit(file.handle()) == 0) return true;
    *error = QStringLiteral("сброс на диск не удался");
    return false;
#else
    if (::fsync(file.handle()) == 0) return true;
    *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
#endif
}

// A name no other writer uses: a run killed earlier may have left its
// temporary file, and another terminal may write into the same folder.
QString TemporaryName(const QString& folder) {
    return QDir(folder).filePath(
        QStringLiteral(".lotbook-%1-%2.part")
            .arg(QCoreApplication::applicationPid())
            .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
}

} // namespace

TNewFileResult WriteNewFile(const QString& path, const QByteArray& bytes, QString* error) {
    if (QFileInfo::exists(path)) return TNewFileResult::NameTaken;
    QFile part;
    for (int attempt = 0;; ++attempt) {
        part.setFileName(TemporaryName(QFileInfo(path).absolutePath()));
        if (part.open(QIODevice::WriteOnly | QIODevice::NewOnly)) break;
        if (!QFileInfo::exists(part.fileName()) || attempt >= 100) {
            *error = part.errorString();
            return TNewFileResult::Failed;
        }
    }
    const auto fail = [&](const QString& why) {
        *error = why;
        part.close();
        part.remove();
        return TNewFileResult::Failed;
    };
    // A buffered write reports success before the bytes are on the disk: the
    // flush, the device's error state and the size on the disk tell the truth.
    if (part.write(bytes) != bytes.size() || !part.flush() || part.error() != QFileDevice::NoError)
        return fail(part.errorString());
    QString syncError;
    if (!SyncToDisk(part, &syncError)) return fail(syncError);
    part.close();
    if (part.error() != QFileDevice::NoError) return fail(part.errorString());
    if (QFileInfo(part.fileName()).size() != bytes.size())
        return fail(QStringLiteral("записано меньше, чем требовалось"));
    // Renaming never replaces a file that appeared meanwhile (another terminal
    // writing into the same folder).
    if (!part.rename(path)) {
        const bool taken = QFileInfo::exists(path);
        const QString why = part.errorString();
        part.remove();
        if (taken) return TNewFileResult::NameTaken;
        *error = why;
        return TNewFileResult::Failed;
    }
    return TNewFileResult::Written;
}

bool SyncFolder(const QString& folder, QString* error) {
#ifdef Q_OS_WIN
    Q_UNUSED(folder);
    Q_UNUSED(error);
    return true; // NTFS keeps its directory entries in its own journal
#else
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    if (!ok) *error = QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return ok;
#endif
}
