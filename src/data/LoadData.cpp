#include "data/LoadData.h"

#include "core/Errors.h"
#include "core/EventLog.h"
#include "core/Messages.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "platform/DurableFile.h"
#include "platform/FileServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int kExclusiveAttempts = 11;

QString SummaryLine(const char* format, const TLoadCounts& c) {
    return QString::asprintf(format, c.Records, c.Errors);
}

QString Local(const QString& file) {
    return QDir(Settings().LocalInDir).filePath(file);
}

struct TStep {
    QString file;
    TImport import;
    const char* summary;
};

const TStep kGoods{kGoodsDbf, &TDBUnit::LoadGoods,
                   "\r\nНоменклатура: %d записей, ошибочных %d записей"};
const TStep kShtrCodes{kShtrKodDbf, &TDBUnit::LoadShtrCodes,
                       "\r\nШтрихкода: %d записей, ошибочных %d записей"};
const TStep kTovKodPost{kPGoodsDbf, &TDBUnit::LoadTovKodPost,
                        "\r\nКоды товаров поставщика: %d записей, ошибочных %d записей"};
const TStep kPostav{kPostavDbf, &TDBUnit::LoadPostav,
                    "\r\nПоставщики: %d записей, ошибочных %d записей"};
const TStep kZakazi{kZakaziDbf, &TDBUnit::LoadZakazi,
                    "\r\nЗаказы: %d записей, ошибочных %d записей"};

QString Import(const TStep& step, bool keep = false) {
    return SummaryLine(step.summary, ImportUnlocked(Local(step.file), step.import, keep));
}

// Copies a Wi-Fi file into the local In folder, or fails the load. False when
// the source is that very file (the settings may name the local In folder as
// a source): it is then imported where it is and kept, as every source is.
bool Fetch(const QString& sourceDir, const QString& file) {
    const QString source = QDir(sourceDir).filePath(file);
    const bool inPlace = SameFile(source, Local(file));
    if (!CopyChecked(source, Local(file)))
        throw ELotbookError(
            QStringLiteral("При загрузке данных возникла ошибка. подпробности в log-файле."));
    return !inPlace;
}

QString LoadWiFi(int group) {
    const TSettings& s = Settings();
    if (!QFileInfo(s.InDir).isDir())
        throw ELotbookError(QStringLiteral("Не найден каталог загрузки!"));
    QString summary;
    // Import(step, keep): a file read in place is a source and stays.
    if (group == 1) {
        bool copied = Fetch(s.InDir, kPostavDbf);
        DBUnit->EnsureNoSupplierRow();
        summary += Import(kPostav, !copied);
        copied = Fetch(s.InDir, kZakaziDbf);
        summary += Import(kZakazi, !copied);
    } else {
        bool copied = Fetch(s.InNomenklDir, kGoodsDbf);
        DBUnit->PrepareGoods();
        summary += Import(kGoods, !copied);
        copied = Fetch(s.InNomenklDir, kShtrKodDbf);
        summary += Import(kShtrCodes, !copied);
        copied = Fetch(s.InNomenklDir, kPGoodsDbf);
        summary += Import(kTovKodPost, !copied);
    }
    return summary;
}

QString LoadASync() {
    DBUnit->PrepareGoods();
    DBUnit->EnsureNoSupplierRow();
    QString summary;
    for (const TStep* step : {&kGoods, &kShtrCodes, &kTovKodPost, &kPostav, &kZakazi})
        summary += Import(*step);
    return summary;
}

} // namespace

bool CopyChecked(const QString& source, const QString& target) {
    ShowStatus(QStringLiteral("Копируем ") + source);
    const QFileInfo info(source);
    const qint64 size = info.isFile() ? info.size() : -1;
    try {
        // Copying a file onto itself would first remove it: there is nothing to copy.
        if (SameFile(source, target)) return true;
        const auto copyError = [&](const QString& why) {
            QString text =
                QStringLiteral("Ошибка при копировании файла: %1 (%2b)").arg(source).arg(size);
            if (!why.isEmpty()) text += QStringLiteral(": ") + why;
            return ELotbookError(text);
        };
        if (size < 0) throw copyError(QString());
        // A file waiting in the target folder is replaced only by a whole
        // copy: made under a name of its own, then renamed over it.
        const QString part = TemporaryFileName(QFileInfo(target).absolutePath());
        if (!QFile::copy(source, part)) {
            QFile::remove(part);
            throw copyError(QString());
        }
        QString error;
        if (!ReplaceFile(part, target, &error)) {
            QFile::remove(part);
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
        WriteLog(e.Message());
        return false;
    }
}

TLoadCounts ImportUnlocked(const QString& path, TImport import, bool keep) {
    if (!QFileInfo(path).isFile()) return {};
    for (int attempt = 0; attempt < kExclusiveAttempts; ++attempt) {
        QString error;
        if (ProbeExclusive(path, &error)) {
            const TLoadCounts counts = (DBUnit->*import)(Settings().LocalInDir);
            if (!keep) QFile::remove(path);
            return counts;
        }
        if (!error.isEmpty()) WriteLog(error);
    }
    ShowMessage(
        QStringLiteral("Файл ") + QDir::toNativeSeparators(path) +
        QStringLiteral(" заблокирован! Возможно, еще идет копирование. Повторите попытку позже."));
    return {};
}

void LoadData(int mode) {
    if (mode < 0 || mode > 2 || !DBUnit) return;
    ShowStatus(QStringLiteral("Загрузка..."));
    const QString kind = mode == 0 ? QStringLiteral("ASync") : QStringLiteral("Wi-Fi");
    WriteLog(QStringLiteral("Начало загрузки ") + kind);
    // Copies that a load killed halfway left in In are no reference files.
    RemoveLeftoverParts(Settings().LocalInDir);
    QString summary;
    try {
        summary = mode == 0 ? LoadASync() : LoadWiFi(mode);
        ShowStatus(QString());
    } catch (const ELotbookError& e) {
        // The load stops here; tables imported before the error stay imported.
        WriteLog(e.Message());
        ShowMessage(e.Message());
        ShowStatus(QString());
        return;
    }
    WriteLog(QStringLiteral("Окончание загрузки ") + kind);
    if (!summary.isEmpty()) ShowMessage(QStringLiteral("Состояние загрузки:") + summary);
    ShowStatus(QString());
}
