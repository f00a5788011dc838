#include "platform/DurableFile.h"

#include "platform/PlatformOs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSysInfo>

namespace {

// This terminal's part of the temporary names: its host name, letters,
// digits and '_' only.
QString TerminalTag() {
    QString tag = QSysInfo::machineHostName();
    for (QChar& c : tag)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80)) c = QLatin1Char('_');
    return tag.isEmpty() ? QStringLiteral("terminal") : tag;
}

bool g_syncEachFile = false;

} // namespace

QByteArray PartPrefix() {
    return ".lotbook-" + TerminalTag().toLatin1() + '-' +
           QByteArray::number(QCoreApplication::applicationPid()) + '-';
}

bool SyncEachFileForTests() {
    return g_syncEachFile;
}

void SetSyncEachFileForTests(bool each) {
    g_syncEachFile = each;
}

QString TemporaryFileName(const QString& folder) {
    return QDir(folder).filePath(
        QString::fromLatin1(PartPrefix()) +
        QStringLiteral("%1.part").arg(QRandomGenerator::global()->generate64(), 16, 16,
                                      QLatin1Char('0')));
}

TFileError FileError(const QFileDevice& file) {
    QString text;
    switch (file.error()) {
    case QFileDevice::NoError:
        break;
    case QFileDevice::ResourceError:
        text = QStringLiteral("нет места на диске или не хватает ресурсов");
        break;
    case QFileDevice::PermissionsError:
        text = QStringLiteral("нет доступа");
        break;
    case QFileDevice::OpenError:
        text = QStringLiteral("файл не открывается");
        break;
    case QFileDevice::ReadError:
        text = QStringLiteral("ошибка чтения");
        break;
    case QFileDevice::WriteError:
        text = QStringLiteral("ошибка записи");
        break;
    case QFileDevice::CopyError:
        text = QStringLiteral("ошибка копирования");
        break;
    case QFileDevice::RenameError:
        text = QStringLiteral("переименование не удалось");
        break;
    case QFileDevice::RemoveError:
        text = QStringLiteral("файл не удаляется");
        break;
    default:
        text = QStringLiteral("ошибка файла");
        break;
    }
    return {text, file.errorString()};
}

bool TFileBatch::SameAs(int index, const QString& name) const {
    const QDir folder(m_folder);
    QFile ours(folder.filePath(QFile::decodeName(m_parts[size_t(index)])));
    QFile theirs(folder.filePath(name));
    if (!ours.open(QIODevice::ReadOnly) || !theirs.open(QIODevice::ReadOnly) ||
        ours.size() != theirs.size())
        return false;
    return ours.readAll() == theirs.readAll();
}

int RemoveLeftoverParts(const QString& folder) {
    const QString prefix = QStringLiteral(".lotbook-") + TerminalTag() + QLatin1Char('-');
    int removed = 0;
    const QStringList parts =
        QDir(folder).entryList({prefix + QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
    for (const QString& name : parts) {
        // .lotbook-<terminal>-<process>-<random>.part
        bool ok = false;
        const qint64 pid = name.mid(prefix.size()).section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
        if (!ok || pid == QCoreApplication::applicationPid() || ProcessRuns(pid)) continue;
        if (QFile::remove(QDir(folder).filePath(name))) ++removed;
    }
    return removed;
}

QString LoggedReason(const QString& path, const TFileError& e) {
    return QStringLiteral("%1: %2 [%3]").arg(path, e.Text, e.System);
}
