/*
 * Moves documents out of the database into text files, then empties DocsStr and DocsHead.
 * UnloadDocuments chooses the folder and starts the transaction; WriteAll walks the document
 * heads, and the document type decides both the file name and the query; WriteLines turns that
 * query's rows into lines through ExportField. Columns are read by position, so a SELECT in
 * WriteAll and its reader in WriteLines must change together. A write error travels up as
 * ELotbookError and ends the run before the deletes.
 */
#include "exchange/Unload.h"

#include "app/Errors.h"
#include "app/EventLog.h"
#include "app/Settings.h"
#include "db/CodePage.h"
#include "db/Numbers.h"
#include "db/dbUnit.h"
#include "ui/Messages.h"
#include "ui/Status.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

QString Joined(const QStringList& fields) {
    return fields.join(QLatin1Char('\t'));
}

// One export file: written under a temporary name and put in place only when
// complete and on the disk, so the back office never sees half a file.
class TExportFile {
public:
    explicit TExportFile(const QString& path) : m_file(path) {
        if (!m_file.open(QIODevice::WriteOnly))
            throw ELotbookError(
                QStringLiteral("Не удается создать файл %1: %2").arg(path, m_file.errorString()));
    }
    // The line end is added here and the file is opened without text mode, so Windows does not
    // turn "\n" into a second "\r\n". The check counts those two bytes: a line of 10 bytes must
    // report 12 written.
    void Line(const QByteArray& bytes) {
        if (m_file.write(bytes + "\r\n") != bytes.size() + 2)
            throw ELotbookError(QStringLiteral("Ошибка записи в файл %1: %2")
                                    .arg(m_file.fileName(), m_file.errorString()));
    }
    // Has to be the last call: it renames the temporary file over the target, replacing an older
    // file of that name.
    void Commit() {
        if (!m_file.commit())
            throw ELotbookError(QStringLiteral("Ошибка записи в файл %1: %2")
                                    .arg(m_file.fileName(), m_file.errorString()));
    }

private:
    // If an exception unwinds before Commit, the destructor of QSaveFile discards the temporary
    // file and leaves an existing target untouched.
    QSaveFile m_file;
};

void Exec(QSqlQuery& q, const QStringList& lines, SqlParams params = {}) {
    DBUnit->Exec(q, lines, params);
}

void WriteSupplierFile(const QString& path, const QString& supplier) {
    QSqlQuery q(DBUnit->Connection());
    Exec(q,
         {QStringLiteral("SELECT Kod, Name, Zak, UrName, OKPO FROM Postav "),
          QStringLiteral("Where Kod = :pKod")},
         {{"pKod", supplier}});
    TExportFile file(path);
    while (q.next()) {
        QString line;
        // Five matches the number of columns selected above. The last field gets a tab too, before
        // TrimmedBlanks sees the line. This file goes through Utf8ToCp1251, while WriteLines
        // writes UTF-8.
        for (int i = 0; i < 5; ++i)
            line += ExportField(q.value(i)) + QLatin1Char('\t');
        file.Line(Utf8ToCp1251(TrimmedBlanks(line)));
    }
    file.Commit();
}

// `q` must already be executed, with the columns WriteAll selects for this `kind`. Columns 7 and 8
// exist only in the query that joins Zakazi, so without a supplier a literal "0" fills their
// places and the line keeps its nine fields. With a supplier but no matching order, the LEFT JOIN
// gives NULL and the two fields are empty, not "0".
void WriteLines(const QString& path, QSqlQuery& q, int kind, bool withSupplier) {
    TExportFile file(path);
    while (q.next()) {
        QStringList f;
        if (kind == 1) {
            // goods, key, ordered quantity and price, supplier line, quantity, price, expiry,
            // comment
            f << ExportField(q.value(0)) << ExportField(q.value(2))
              << (withSupplier ? ExportField(q.value(7)) : QStringLiteral("0"))
              << (withSupplier ? ExportField(q.value(8)) : QStringLiteral("0"))
              << ExportField(q.value(5)) << ExportField(q.value(1)) << ExportField(q.value(3))
              << ExportField(q.value(4)) << ExportField(q.value(6));
        } else {
            f << ExportField(q.value(0)) << ExportField(q.value(1)) << ExportField(q.value(2))
              << ExportField(q.value(3)) << ExportField(q.value(4));
            // Price is selected for the other kinds as well but written only for kind 4, as a
            // sixth field.
            if (kind == 4) f << ExportField(q.value(5));
        }
        file.Line(Joined(f).toUtf8());
    }
    file.Commit();
}

// Writes every document; returns how many.
int WriteAll(const QString& outDir) {
    // Stays open during the whole loop, so the lines need a query object of their own: running
    // another statement on this one would lose the place among the heads.
    QSqlQuery docs(DBUnit->Connection());
    Exec(docs, {QStringLiteral("SELECT IdDoc, DocType, DocDate, Comment, IdObj1 FROM DocsHead")});
    int count = 0;
    while (docs.next()) {
        const int idDoc = docs.value(0).toInt();
        const int kind = docs.value(1).toInt();
        const QString stamp = DocStamp(JulianToDateTime(docs.value(2).toDouble()));
        const QString comment = SafeFileNamePart(docs.value(3).toString());
        // The range check guards the index into TypeDocs; a type outside 1 to 5 appears as its
        // number, so type 7 gives "7@...".
        const QString code =
            kind >= 1 && kind <= 5 ? Settings().TypeDocs[kind].Code : QString::number(kind);
        QSqlQuery lines(DBUnit->Connection());
        QString name;
        bool withSupplier = false;
        if (kind == 1) {
            QString supplier = docs.value(4).toString().trimmed();
            // "0" stands for no supplier: the name becomes pr@0-..., no ZP@ file is written and
            // the orders are not joined.
            if (supplier.isEmpty()) supplier = QStringLiteral("0");
            name = QStringLiteral("pr@") + supplier + QLatin1Char('-') + comment +
                   QLatin1Char('-') + stamp + QStringLiteral(".txt");
            withSupplier = supplier != QLatin1String("0");
            if (withSupplier) {
                // This name has no time stamp, so two receipts with the same supplier and comment
                // write the same file, with the same supplier row in it.
                WriteSupplierFile(QDir(outDir).filePath(QStringLiteral("ZP@") + supplier +
                                                        QLatin1Char('-') + comment +
                                                        QStringLiteral(".txt")),
                                  supplier);
                Exec(
                    lines,
                    {QStringLiteral(
                         "SELECT A.Tov, sum(A.Kvo), A.FindKey, Max(A.Price), max(A.DateReal), "
                         "A.NumStrPrih, A.Comment, Sum(B.Kvo), sum(B.Price)  FROM DocsStr A"),
                     QStringLiteral("LEFT JOIN Zakazi B ON B.TovKod=Tov AND B.PostKod=") + supplier,
                     QStringLiteral("WHERE IdDoc=") + QString::number(idDoc),
                     QStringLiteral("GROUP BY A.Tov, A.FindKey, A.NumStrPrih, A.Comment"),
                     QStringLiteral("ORDER BY A.NumStrPrih")});
            } else {
                // Rows alike in goods, key, line number and comment merge into one: quantities 3
                // and 5 become 8, with the highest price and the greatest DateReal of the group.
                Exec(lines,
                     {QStringLiteral("SELECT A.Tov, Sum(A.Kvo) Kvo, A.FindKey, Max(A.Price) Price, "
                                     "max(A.DateReal), A.NumStrPrih, A.Comment FROM DocsStr A"),
                      QStringLiteral("WHERE IdDoc=") + QString::number(idDoc),
                      QStringLiteral("GROUP BY A.Tov, A.FindKey, A.NumStrPrih, A.Comment"),
                      QStringLiteral("ORDER BY A.NumStrPrih")});
            }
        } else {
            // Kinds 2 and 4 carry the comment in the file name; when it is empty, and for the
            // remaining kinds here, the document's number takes its place.
            const QString id =
                (kind == 2 || kind == 4) && !comment.isEmpty() ? comment : QString::number(idDoc);
            name = code + QLatin1Char('@') + id + QLatin1Char('-') + stamp + QStringLiteral(".txt");
            Exec(lines, {QStringLiteral(
                             "SELECT Tov, Kvo, FindKey, ErrorState, Comment, Price FROM DocsStr"),
                         QStringLiteral("WHERE IdDoc=") + QString::number(idDoc),
                         QStringLiteral("ORDER BY NumStr")});
        }
        ShowStatus(QStringLiteral("Выгрузка ") + name);
        WriteLines(QDir(outDir).filePath(name), lines, kind, withSupplier);
        ++count;
    }
    return count;
}

} // namespace

// Case matters in the format: MM is the month, mm the minutes, and hh without an AM/PM mark counts
// 24 hours. There is no colon, which Windows refuses in file names.
QString DocStamp(const QDateTime& d) {
    return d.toString(QStringLiteral("ddMMyy-hhmmss"));
}

// Works on a copy and swaps character for character, so the length stays and an empty comment is
// still empty for the test in WriteAll. "a/b:c" becomes "a_b_c".
QString SafeFileNamePart(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() < 32 || QStringLiteral("/\\:*?\"<>|").contains(c)) c = QLatin1Char('_');
    // Slashes are already gone, so only a leading ".." is left to handle: "../x" is ".._x" by now
    // and ends as "___x".
    if (out.startsWith(QLatin1String(".."))) out.replace(0, 2, QStringLiteral("__"));
    return out;
}

QString ExportField(const QVariant& value) {
    // The empty string still takes its place between tabs, so the fields after it do not shift.
    if (value.isNull() || !value.isValid()) return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen digits drop the noise of binary fractions: a sum stored as 0.30000000000000004
        // is written as 0.3.
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(value.toLongLong());
    default:
        return value.toString();
    }
}

void UnloadDocuments() {
    if (!DBUnit) return;
    const TSettings& s = Settings();
    QString outDir;
    // Mode 1 checks its folder first and tells the operator; in mode 0 a missing folder shows up
    // later, as the error of TExportFile. Other modes end without a message.
    if (s.ExchangeMode == 1) {
        if (!QFileInfo(s.OutDir).isDir()) {
            ShowMessage(QStringLiteral("Каталог обмена ") + QDir::toNativeSeparators(s.OutDir) +
                        QStringLiteral(" недоступен. Проверьте настройки подключения."));
            return;
        }
        outDir = s.OutDir;
    } else if (s.ExchangeMode == 0) {
        outDir = s.LocalOutDir;
    } else {
        return;
    }
    ShowStatus(QStringLiteral("Идет выгрузка"));
    DBUnit->StartTransaction();
    int count = 0;
    try {
        // Files finished before a failure stay in the folder. Their names come from stored data,
        // so a repeated run into the same folder writes over them.
        count = WriteAll(outDir);
    } catch (const ELotbookError& e) {
        // Nothing is deleted: the next unloading writes every document again.
        WriteLog(e.Message());
        ShowMessage(QStringLiteral("Выгрузка прервана, документы не удалены. ") + e.Message());
        return;
    }
    // Reached only after WriteAll has returned, when the files of all documents read are in place.
    // The lines go before the heads they refer to by IdDoc.
    DBUnit->ExecQuery({QStringLiteral("DELETE FROM DocsStr")});
    DBUnit->ExecQuery({QStringLiteral("DELETE FROM DocsHead")});
    // Releases the shared query's statement before the commit.
    DBUnit->Query().finish();
    DBUnit->CommitRetaining();
    ShowStatus(QString());
    // With no documents the deletes and the commit have still run; only the message differs.
    ShowMessage(count > 0 ? QStringLiteral("Выгружено документов: ") + QString::number(count)
                          : QStringLiteral("Нет данных для выгрузки!"));
}
