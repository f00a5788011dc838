/*
 * Writes files through temporary names and cleans up what interrupted runs leave behind.
 * TerminalTag and the process number go into the names built by PartPrefix, TemporaryFileName and
 * UnloadingListName; RemoveLeftoverParts takes these names apart again to decide whose file it
 * sees, so the name format must change in all of them and in IsTemporaryFileName together.
 * WriteFileDurably takes one file from temporary name to final name, while TFileBatch keeps its
 * temporary names by index. TFolderListing remembers sizes and digests, so repeated questions
 * about a name need no further reading.
 */
#include "platform/DurableFile.h"

#include "platform/FileServices.h"
#include "platform/PlatformOs.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>

#include <limits>

namespace {

bool g_syncEachFile = false;

} // namespace

QString TerminalTag() {
    // Computed once per process, so the names written and the prefix searched for agree even if
    // the host name changes during the run.
    static const QString tag = [] {
        QString host = QSysInfo::machineHostName();
        // A "-" in the host name is replaced too, because it separates the parts of the file name:
        // "till-7" becomes "till_7". The result is pure ASCII, so the Latin-1 conversions
        // elsewhere lose nothing.
        for (QChar& c : host)
            if (!(c.isLetterOrNumber() && c.unicode() < 0x80)) c = QLatin1Char('_');
        if (host.isEmpty()) host = QStringLiteral("terminal");
        // The machine id (/etc/machine-id, Windows' MachineGuid) is made when
        // the system is installed; a copy of an image keeps the host name.
        const QByteArray id = QSysInfo::machineUniqueId();
        // Without a machine id the host name alone has to tell terminals apart. Otherwise four
        // bytes of the hash add eight hex digits.
        if (id.isEmpty()) return host;
        return host + QLatin1Char('_') +
               QString::fromLatin1(
                   QCryptographicHash::hash(id, QCryptographicHash::Sha1).left(4).toHex());
    }();
    return tag;
}

QString UnloadingListName(const QString& databaseFile) {
    // Hashes the absolute path, so a relative path and its full form give the same list name.
    const QByteArray owner = QFileInfo(databaseFile).absoluteFilePath().toUtf8();
    return QStringLiteral(".lotbook-") + TerminalTag() + QLatin1Char('-') +
           QString::fromLatin1(
               QCryptographicHash::hash(owner, QCryptographicHash::Sha1).left(4).toHex()) +
           QStringLiteral(".unloading");
}

// Matches, for example, ".lotbook-till_7-412-00000000000000ff.part". The tag has no "-", and the
// 16 hex digits follow from the padding in TemporaryFileName.
bool IsTemporaryFileName(const QString& name) {
    static const QRegularExpression form(
        QStringLiteral("^\\.lotbook-[A-Za-z0-9_]+-[0-9]+-[0-9a-f]{16}\\.part$"));
    return form.match(name).hasMatch();
}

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
    // The first 16 is the width, the second the number base: 255 becomes "00000000000000ff".
    return QDir(folder).filePath(
        QString::fromLatin1(PartPrefix()) +
        QStringLiteral("%1.part").arg(QRandomGenerator::global()->generate64(), 16, 16,
                                      QLatin1Char('0')));
}

// With NoError the operator's text stays empty, while the system's text is still filled in. Call
// it before the file object is used again, since it reports the last error.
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

// File `index` must not be named or dropped yet, as its temporary name is needed to open it. Sizes
// are compared first, so files of different length are not read; a file that cannot be opened
// counts as different.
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
    const QDir dir(folder);
    // The closing "-" keeps similar tags apart: ".lotbook-till-" does not match
    // ".lotbook-till_7-". The tag has no wildcard characters, so it can go into the name filters
    // as it is.
    const QString prefix = QStringLiteral(".lotbook-") + TerminalTag() + QLatin1Char('-');
    // The temporary files an unfinished unloading lists hold documents that
    // are already off the terminal: they wait for their names. While a list
    // cannot be read, nothing goes.
    QByteArray listed;
    // The names begin with a dot and are hidden on Unix; without QDir::Hidden the lists would be
    // missed and the files they name removed.
    for (const QString& name :
         dir.entryList({prefix + QStringLiteral("*.unloading")}, QDir::Files | QDir::Hidden)) {
        QFile list(dir.filePath(name));
        if (!list.open(QIODevice::ReadOnly)) return 0;
        listed += list.readAll();
    }
    int removed = 0;
    const QStringList parts =
        dir.entryList({prefix + QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
    for (const QString& name : parts) {
        // .lotbook-<terminal>-<process>-<random>.part
        bool ok = false;
        // For ".lotbook-till_7-412-00000000000000ff.part" the rest after the prefix starts with
        // "412", the process number.
        const qint64 pid = name.mid(prefix.size()).section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
        // A name without a readable number stays. If the number of a dead run now belongs to
        // another process, the file stays until a later call.
        if (!ok || pid == QCoreApplication::applicationPid() || ProcessRuns(pid)) continue;
        // Searches the raw bytes of all lists together, so a list must hold the temporary names
        // literally.
        if (listed.contains(name.toLatin1())) continue;
        if (QFile::remove(dir.filePath(name))) ++removed;
    }
    return removed;
}

bool WriteFileDurably(const QString& folder, const QString& name, const QByteArray& bytes,
                      TFileError* error) {
    const QString part = TemporaryFileName(folder);
    QFile file(part);
    // `error` must not be null. The reason is passed in ready made, before close() can change the
    // file's error state.
    const auto failed = [&](const TFileError& why) {
        *error = why;
        file.close();
        QFile::remove(part);
        return false;
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return failed(FileError(file));
    // The explicit flush brings out errors of buffered bytes, such as a full disk, while they can
    // still be reported.
    if (file.write(bytes) != bytes.size() || !file.flush()) return failed(FileError(file));
    file.close();
    if (file.error() != QFileDevice::NoError) return failed(FileError(file));
    TFileError why;
    // The data is synced before the rename; the other way round, a power cut could leave the final
    // name on incomplete content.
    if (!SyncFile(part, &why) || !ReplaceFile(part, QDir(folder).filePath(name), &why))
        return failed(why);
    // The new file already has its name here, so false means that the rename may not survive a
    // power cut, not that the old file is back.
    return SyncFolder(folder, error);
}

// A digest has 16 bytes even for empty input, which lets TFolderListing use an empty one as "not
// read yet".
QByteArray ContentDigest(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
}

TFolderListing::TFolderListing(const QString& folder) : m_folder(folder) {
    // Folders, hidden and system entries count too, since they occupy a name as well. The entries
    // start with size -1 and no digest.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden |
                                                      QDir::System | QDir::NoDotAndDotDot))
        m_files.insert(name, {});
}

bool TFolderListing::Holds(const QString& name, qint64 size, const QByteArray& digest) {
    auto it = m_files.find(name);
    if (it == m_files.end()) return false;
    const QString path = QDir(m_folder).filePath(name);
    if (it->Size < 0) {
        const QFileInfo info(path);
        // A folder or anything else that is no file holds nothing of ours.
        it->Size = info.isFile() ? info.size() : std::numeric_limits<qint64>::max();
    }
    // Spares the read: a file of 120 bytes cannot match 100, whatever it holds.
    if (it->Size != size) return false;
    if (it->Digest.isEmpty()) {
        QFile file(path);
        // The digest stays empty on failure, so the next call tries to open the file again.
        if (!file.open(QIODevice::ReadOnly)) return false;
        it->Digest = ContentDigest(file.readAll());
    }
    return it->Digest == digest;
}

// Replaces an entry that is already there. With the default size and digest, Holds looks at the
// disk when first asked.
void TFolderListing::Add(const QString& name, qint64 size, const QByteArray& digest) {
    m_files.insert(name, {size, digest});
}

QString TFileBatch::PartName(int index) const {
    return QString::fromLatin1(m_parts[size_t(index)]);
}

// With two files in the batch the adopted one gets index 2. Slots are not erased here or in
// Release, so indexes given earlier stay valid.
int TFileBatch::Adopt(const QString& partName) {
    m_parts.push_back(partName.toLatin1());
    return int(m_parts.size()) - 1;
}

// An empty name marks a file the batch no longer has to remove. PartName returns nothing after
// this, so the names for the list must be taken before.
void TFileBatch::Release() {
    for (QByteArray& part : m_parts)
        part.clear();
}

QString LoggedReason(const QString& path, const TFileError& e) {
    // One arg() call fills all three places at once, so a "%2" inside a path is kept as text.
    return QStringLiteral("%1: %2 [%3]").arg(path, e.Text, e.System);
}
