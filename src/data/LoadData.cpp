#include "data/LoadData.h"

#include "core/Errors.h"
#include "core/EventLog.h"
#include "core/Settings.h"
#include "platform/DurableFile.h"
#include "platform/FileServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

namespace {

constexpr int kExclusiveAttempts = 11;

QString SummaryLine(const char* format, const TLoadCounts& c) {
    return QString::asprintf(format, c.Records, c.Errors);
}

// The database, settings and report of one load.
struct TLoadRun {
    TDBUnit& db;
    const TSettings& settings;
    const TLoadReport& report;
    QString Local(const QString& file) const { return QDir(settings.LocalInDir).filePath(file); }
};

struct TStep {
    QString file;
    TImport import;
    const char* title; // the table's name in the summary
    const char* summary;
};

const TStep kGoods{kGoodsDbf, &TDBUnit::LoadGoods, "Номенклатура",
                   "\r\nНоменклатура: %d записей, ошибочных %d записей"};
const TStep kShtrCodes{kShtrKodDbf, &TDBUnit::LoadShtrCodes, "Штрихкода",
                       "\r\nШтрихкода: %d записей, ошибочных %d записей"};
const TStep kTovKodPost{kPGoodsDbf, &TDBUnit::LoadTovKodPost, "Коды товаров поставщика",
                        "\r\nКоды товаров поставщика: %d записей, ошибочных %d записей"};
const TStep kPostav{kPostavDbf, &TDBUnit::LoadPostav, "Поставщики",
                    "\r\nПоставщики: %d записей, ошибочных %d записей"};
const TStep kZakazi{kZakaziDbf, &TDBUnit::LoadZakazi, "Заказы",
                    "\r\nЗаказы: %d записей, ошибочных %d записей"};

// The files whose tables a file's records refer to by code: barcodes and
// supplier codes name goods, orders name suppliers and goods. When one of
// those was not loaded, the file waits for the next load, so that its new
// records never meet the old table they were not made for.
QList<const TStep*> ReferredTo(const TStep& step) {
    if (&step == &kShtrCodes || &step == &kTovKodPost) return {&kGoods};
    if (&step == &kZakazi) return {&kGoods, &kPostav};
    return {};
}

QString OutcomeLine(const TStep& step, const QString& outcome) {
    return QStringLiteral("\r\n") + QString::fromUtf8(step.title) + QStringLiteral(": ") + outcome;
}

QString Import(const TLoadRun& run, const TStep& step, bool keep = false) {
    return SummaryLine(step.summary, ImportUnlocked(run.db, run.Local(step.file), step.import,
                                                    run.settings.LocalInDir, run.report, keep));
}

// Copies a Wi-Fi file into the local In folder, or fails the load. False when
// the source is that very file (the settings may name the local In folder as
// a source): it is then imported where it is and kept, as every source is.
bool Fetch(const TLoadRun& run, const QString& sourceDir, const QString& file) {
    const QString source = QDir(sourceDir).filePath(file);
    const bool inPlace = SameFile(source, run.Local(file));
    if (!CopyChecked(source, run.Local(file), run.report))
        throw ELotbookError(
            QStringLiteral("При загрузке данных возникла ошибка. подпробности в log-файле."));
    return !inPlace;
}

QString LoadWiFi(const TLoadRun& run, int group) {
    const TSettings& s = run.settings;
    if (!QFileInfo(s.InDir).isDir())
        throw ELotbookError(QStringLiteral("Не найден каталог загрузки!"));
    const QString dir = group == 1 ? s.InDir : s.InNomenklDir;
    const QList<const TStep*> steps = group == 1
                                          ? QList<const TStep*>{&kPostav, &kZakazi}
                                          : QList<const TStep*>{&kGoods, &kShtrCodes, &kTovKodPost};
    // Every file of the group is copied before any is loaded: a copy that
    // stops part-way leaves all the tables as they were, never new goods
    // beside the barcodes of the old ones.
    QList<bool> copied;
    try {
        for (const TStep* step : steps)
            copied << Fetch(run, dir, step->file);
    } catch (const ELotbookError&) {
        // The copies made are of an unfinished set: no later load may take them.
        for (int i = 0; i < copied.size(); ++i)
            if (copied[i]) QFile::remove(run.Local(steps[i]->file));
        throw;
    }
    if (group == 1)
        run.db.EnsureNoSupplierRow();
    else
        run.db.PrepareGoods();
    // A file read in place is a source and stays.
    QString summary;
    for (int i = 0; i < steps.size(); ++i)
        summary += Import(run, *steps[i], !copied[i]);
    return summary;
}

// All five files of the In folder. A file that fails is reported in its
// summary line and stays in In for the next load; the others are loaded,
// except those that refer to a table that was not loaded.
QString LoadASync(const TLoadRun& run) {
    // The preparation of the goods and suppliers tables: its failure is
    // the failure of that table's file.
    QMap<const TStep*, QString> failed;
    const auto prepare = [&](const TStep& step, void (TDBUnit::*preparation)()) {
        try {
            (run.db.*preparation)();
        } catch (const ELotbookError& e) {
            WriteLog(e.LogText());
            failed.insert(&step, e.Message());
        }
    };
    prepare(kGoods, &TDBUnit::PrepareGoods);
    prepare(kPostav, &TDBUnit::EnsureNoSupplierRow);

    QSet<const TStep*> notLoaded;
    QString summary;
    for (const TStep* step : {&kGoods, &kShtrCodes, &kTovKodPost, &kPostav, &kZakazi}) {
        // A file that is not there fails nothing: its line shows zeros.
        if (!QFileInfo(run.Local(step->file)).isFile()) {
            summary += Import(run, *step);
            continue;
        }
        if (failed.contains(step)) {
            notLoaded.insert(step);
            summary += OutcomeLine(*step, QStringLiteral("не загружен: ") + failed[step]);
            continue;
        }
        bool waits = false;
        for (const TStep* referred : ReferredTo(*step))
            waits = waits || notLoaded.contains(referred);
        if (waits) {
            notLoaded.insert(step);
            summary += OutcomeLine(*step, QStringLiteral("пропущен после ошибки"));
            continue;
        }
        try {
            summary += Import(run, *step);
        } catch (const ELotbookError& e) {
            WriteLog(e.LogText());
            notLoaded.insert(step);
            summary += OutcomeLine(*step, QStringLiteral("не загружен: ") + e.Message());
        }
    }
    return summary;
}

} // namespace

bool CopyChecked(const QString& source, const QString& target, const TLoadReport& report) {
    if (report.Progress) report.Progress(QStringLiteral("Копируем ") + source);
    const QFileInfo info(source);
    const qint64 size = info.isFile() ? info.size() : -1;
    try {
        // Copying a file onto itself would first remove it: there is nothing to copy.
        if (SameFile(source, target)) return true;
        const auto copyError = [&](const TFileError& why) {
            QString text =
                QStringLiteral("Ошибка при копировании файла: %1 (%2b)").arg(source).arg(size);
            if (!why.Text.isEmpty()) text += QStringLiteral(": ") + why.Text;
            return ELotbookError(text, why.System);
        };
        if (size < 0) throw copyError({});
        // A file waiting in the target folder is replaced only by a whole
        // copy: made under a name of its own, its data made durable, then
        // renamed over it, and the name made durable. A power cut never
        // leaves the name on a copy whose data did not reach the disk.
        const QString folder = QFileInfo(target).absolutePath();
        const QString part = TemporaryFileName(folder);
        QFile from(source);
        if (!from.copy(part)) {
            QFile::remove(part);
            throw copyError(FileError(from));
        }
        TFileError error;
        if (!SyncFile(part, &error) || !ReplaceFile(part, target, &error)) {
            QFile::remove(part);
            throw copyError(error);
        }
        if (!SyncFolder(folder, &error)) {
            // A name that may not last is no copy to load.
            QFile::remove(target);
            throw copyError(error);
        }
        SleepMs(1000);
        if (QFileInfo(target).size() != size)
            throw ELotbookError(
                QStringLiteral("Ошибка при сравнении размеров загружаемого файла: %1 (%2b)")
                    .arg(source)
                    .arg(size));
        return true;
    } catch (const ELotbookError& e) {
        WriteLog(e.LogText());
        return false;
    }
}

TLoadCounts ImportUnlocked(TDBUnit& db, const QString& path, TImport import, const QString& folder,
                           const TLoadReport& report, bool keep) {
    if (!QFileInfo(path).isFile()) return {};
    for (int attempt = 0; attempt < kExclusiveAttempts; ++attempt) {
        QString error;
        if (ProbeExclusive(path, &error)) {
            const TLoadCounts counts = (db.*import)(folder, report);
            if (!keep) QFile::remove(path);
            return counts;
        }
        if (!error.isEmpty()) WriteLog(error);
    }
    if (report.Message)
        report.Message(QStringLiteral("Файл ") + QDir::toNativeSeparators(path) +
                       QStringLiteral(" заблокирован! Возможно, еще идет копирование. "
                                      "Повторите попытку позже."));
    return {};
}

QString LoadData(TDBUnit& db, const TSettings& settings, int mode, const TLoadReport& report) {
    if (mode < 0 || mode > 2) return QString();
    const auto progress = [&](const QString& text) {
        if (report.Progress) report.Progress(text);
    };
    progress(QStringLiteral("Загрузка..."));
    const QString kind = mode == 0 ? QStringLiteral("ASync") : QStringLiteral("Wi-Fi");
    WriteLog(QStringLiteral("Начало загрузки ") + kind);
    // Copies that a load killed halfway left in In are no reference files.
    RemoveLeftoverParts(settings.LocalInDir);
    const TLoadRun run{db, settings, report};
    QString summary;
    try {
        summary = mode == 0 ? LoadASync(run) : LoadWiFi(run, mode);
        progress(QString());
    } catch (const ELotbookError& e) {
        // The load stops here; tables imported before the error stay imported.
        WriteLog(e.LogText());
        progress(QString());
        return e.Message();
    }
    // The event log keeps what the operator reads, one line per table.
    if (!summary.isEmpty()) {
        WriteLog(QStringLiteral("Состояние загрузки:"));
        for (const QString& line : summary.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            WriteLog(line);
    }
    WriteLog(QStringLiteral("Окончание загрузки ") + kind);
    progress(QString());
    return summary.isEmpty() ? QString() : QStringLiteral("Состояние загрузки:") + summary;
}
