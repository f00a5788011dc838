#include "data/DbfReader.h"

#include "core/CodePage.h"
#include "core/Errors.h"
#include "core/EventLog.h"
#include "core/Numbers.h"
#include "platform/FileServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <shapefil.h>

namespace {

// File hooks for shapelib. shapelib seeks before every record it reads; a seek
// to the position the file is already at is skipped here, so that reading a
// table from start to end is plain buffered sequential reading.
struct TSeqFile {
    FILE* file;
    SAOffset pos;
};

TSeqFile* Seq(SAFile f) {
    return reinterpret_cast<TSeqFile*>(f);
}

// The names pass through shapelib as UTF-8 (it only puts .dbf or .cpg at
// their end): a file opens by its full name, Cyrillic folders included,
// whatever the system's code page.
SAFile SeqOpen(const char* name, const char* access) {
    FILE* file = OpenStdioFile(QString::fromUtf8(name), access);
    if (!file) return nullptr;
    std::setvbuf(file, nullptr, _IOFBF, 1 << 16);
    return reinterpret_cast<SAFile>(new TSeqFile{file, 0});
}

SAOffset SeqRead(void* p, SAOffset size, SAOffset count, SAFile f) {
    const size_t n = std::fread(p, size, count, Seq(f)->file);
    Seq(f)->pos += SAOffset(n) * size;
    return SAOffset(n);
}

SAOffset SeqWrite(void* p, SAOffset size, SAOffset count, SAFile f) {
    const size_t n = std::fwrite(p, size, count, Seq(f)->file);
    Seq(f)->pos += SAOffset(n) * size;
    return SAOffset(n);
}

SAOffset SeqSeek(SAFile f, SAOffset offset, int whence) {
    TSeqFile* s = Seq(f);
    if (whence == SEEK_SET && offset == s->pos) return 0;
    if (std::fseek(s->file, long(offset), whence) != 0) return SAOffset(-1);
    s->pos = SAOffset(std::ftell(s->file));
    return 0;
}

SAOffset SeqTell(SAFile f) {
    return Seq(f)->pos;
}

int SeqFlush(SAFile f) {
    return std::fflush(Seq(f)->file);
}

int SeqClose(SAFile f) {
    const int r = std::fclose(Seq(f)->file);
    delete Seq(f);
    return r;
}

int SeqRemove(const char* name) {
    return QFile::remove(QString::fromUtf8(name)) ? 0 : -1;
}

void SeqError(const char*) {}

double SeqAtof(const char* text) {
    return std::strtod(text, nullptr);
}

SAHooks SequentialHooks() {
    SAHooks hooks;
    SASetupDefaultHooks(&hooks);
    hooks.FOpen = SeqOpen;
    hooks.FRead = SeqRead;
    hooks.FWrite = SeqWrite;
    hooks.FSeek = SeqSeek;
    hooks.FTell = SeqTell;
    hooks.FFlush = SeqFlush;
    hooks.FClose = SeqClose;
    hooks.Remove = SeqRemove;
    hooks.Error = SeqError;
    hooks.Atof = SeqAtof;
    return hooks;
}

// First bytes of dBase tables (dBase III to 7, FoxPro, with or without memo).
bool IsDbfVersion(unsigned char b) {
    switch (b) {
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x43:
    case 0x63:
    case 0x83:
    case 0x8B:
    case 0x8E:
    case 0xCB:
    case 0xF5:
    case 0xFB:
        return true;
    default:
        return false;
    }
}

QByteArray Trimmed(QByteArray text) {
    int from = 0, to = int(text.size());
    while (from < to && (text[from] == ' ' || text[from] == '\0'))
        ++from;
    while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\0'))
        --to;
    return text.mid(from, to - from);
}

// Windows-1251 or DOS 866 bytes straight to UTF-8.
QByteArray ToUtf8(const QByteArray& raw, TDbfReader::CodePage cp) {
    bool ascii = true;
    for (char c : raw)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\0') ascii = false;
    if (ascii) return raw;
    return (cp == TDbfReader::CodePage::Cp866 ? Cp866ToUtf8(raw) : Cp1251ToUtf8(raw)).toUtf8();
}

} // namespace

TDbfReader::TDbfReader(const QString& folder, const QString& fileName)
    : m_path(QDir(folder).filePath(fileName)), m_fileName(fileName) {}

TDbfReader::~TDbfReader() {
    Close();
}

bool TDbfReader::Open() {
    Close();
    m_openError.clear();
    const auto refuse = [this](const QString& why) {
        m_openError = why;
        Close();
        return false;
    };
    QFile probe(m_path);
    if (!probe.open(QIODevice::ReadOnly))
        return refuse(probe.error() == QFileDevice::PermissionsError
                          ? QStringLiteral("Нет доступа к файлу")
                          : QStringLiteral("Файл не открывается (возможно, занят)"));
    const QByteArray head = probe.read(32);
    // The field descriptors, for the flags shapelib does not keep.
    const QByteArray descriptors =
        head.size() < 32 ? QByteArray()
                         : probe.read(qMax(0, (quint8(head[8]) | quint8(head[9]) << 8) - 32));
    const qint64 size = probe.size();
    probe.close();
    const auto version = head.isEmpty() ? 0 : static_cast<unsigned char>(head[0]);
    if (version == 0x04 || version == 0x8C)
        return refuse(QStringLiteral("Таблицы dBase 7 не поддерживаются"));
    if (!head.isEmpty() && !IsDbfVersion(version))
        return refuse(QStringLiteral("Это не таблица dBase III/IV"));
    if (head.size() < 32) return refuse(QStringLiteral("Заголовок таблицы обрезан"));
    m_visualFoxPro = version == 0x30 || version == 0x31 || version == 0x32;

    SAHooks hooks = SequentialHooks();
    m_dbf = DBFOpenLL(m_path.toUtf8().constData(), "rb", &hooks);
    if (!m_dbf) return refuse(QStringLiteral("Заголовок таблицы испорчен"));
    if (m_dbf->nFields <= 0 || m_dbf->nRecordLength <= 0)
        return refuse(QStringLiteral("В таблице нет полей"));
    if (!ReadFieldFlags(head + descriptors))
        return refuse(QStringLiteral("Заголовок таблицы испорчен: отметок длины и пустых значений "
                                     "больше, чем вмещает поле _NullFlags"));
    const qint64 needed =
        qint64(m_dbf->nHeaderLength) + qint64(m_dbf->nRecords) * m_dbf->nRecordLength;
    if (size < needed) {
        const qint64 whole =
            size < m_dbf->nHeaderLength ? 0 : (size - m_dbf->nHeaderLength) / m_dbf->nRecordLength;
        const int declared = m_dbf->nRecords;
        Close();
        throw ELotbookError(
            QStringLiteral("Файл %1 поврежден: в заголовке %2 записей, в файле только %3")
                .arg(m_fileName)
                .arg(declared)
                .arg(whole));
    }
    // Whole records past the counted ones: the header lies about the table
    // (a count cut short, a file grown by a torn copy). Only the end mark
    // and a short remainder may follow the last record.
    const qint64 extra = size - needed;
    if (extra >= m_dbf->nRecordLength) {
        const int declared = m_dbf->nRecords;
        const qint64 whole = (size - m_dbf->nHeaderLength) / m_dbf->nRecordLength;
        Close();
        throw ELotbookError(
            QStringLiteral("Файл %1 поврежден: в заголовке %2 записей, а в файле больше (%3)")
                .arg(m_fileName)
                .arg(declared)
                .arg(whole));
    }
    // The language-driver byte: DOS 866 marks; Windows-1251 otherwise.
    const int ldid = m_dbf->iLanguageDriver;
    m_codePage = ldid == 0x26 || ldid == 0x65 ? CodePage::Cp866 : CodePage::Cp1251;
    // Unmarked files and Windows-1251 (0xC9) are read as Windows-1251 without a word.
    if (ldid != 0 && ldid != 0x26 && ldid != 0x65 && ldid != 0xC9)
        WriteLog(QStringLiteral("Файл %1: неизвестная отметка кодовой страницы 0x%2, читается как "
                                "Windows-1251")
                     .arg(m_fileName)
                     .arg(ldid, 2, 16, QLatin1Char('0')));
    First();
    return true;
}

bool TDbfReader::ReadFieldFlags(const QByteArray& header) {
    const int fields = m_dbf->nFields;
    m_lengthBit = QList<int>(fields, -1);
    m_nullBit = QList<int>(fields, -1);
    m_nullFlags = -1;
    if (!m_visualFoxPro) return true;
    // Each Varchar (and Varbinary) field has a bit in _NullFlags that says its
    // value is shorter than the field and its length is in the field's last
    // byte; each field that may be null has the next bit, set for a null.
    int bits = 0;
    for (int i = 0; i < fields; ++i) {
        const qsizetype at = 32 + qsizetype(i) * 32;
        if (at + 32 > header.size() || header[at + 11] != FieldType(i)) return false;
        const char type = header[at + 11];
        if (type == '0') {
            if (m_nullFlags < 0) m_nullFlags = i;
            continue;
        }
        if (type == 'V' || type == 'Q') m_lengthBit[i] = bits++;
        if (quint8(header[at + 18]) & 0x02) m_nullBit[i] = bits++;
    }
    return bits == 0 || (m_nullFlags >= 0 && bits <= 8 * m_dbf->panFieldSize[m_nullFlags]);
}

void TDbfReader::Close() {
    if (m_dbf) DBFClose(m_dbf);
    m_dbf = nullptr;
    m_row = nullptr;
}

int TDbfReader::RecordCount() const {
    return m_dbf ? m_dbf->nRecords : 0;
}

QStringList TDbfReader::FieldNames() const {
    QStringList names;
    for (int i = 0; m_dbf && i < m_dbf->nFields; ++i) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        DBFGetFieldInfo(m_dbf, i, name, nullptr, nullptr);
        names << QString::fromLatin1(name);
    }
    return names;
}

char TDbfReader::FieldType(int field) const {
    return m_dbf ? DBFGetNativeFieldType(m_dbf, field) : 0;
}

bool TDbfReader::IsNumeric(int field) const {
    switch (FieldType(field)) {
    case 'N':
    case 'F':
        return true;
    case 'I':
    case 'Y':
        return true;
    case 'B': // a double in Visual FoxPro; a memo block number elsewhere
        return m_visualFoxPro;
    default:
        return false;
    }
}

bool TDbfReader::IsText(int field) const {
    switch (FieldType(field)) {
    case 'C':
    case 'V':
    case 'N':
    case 'F':
    case 'D':
    case 'L':
        return true;
    default:
        return false;
    }
}

bool TDbfReader::IsNumberField(int field) const {
    const char type = m_dbf ? DBFGetNativeFieldType(m_dbf, field) : 0;
    return type == 'N' || type == 'F';
}

int TDbfReader::FieldIndex(const QString& name) const {
    const QStringList names = FieldNames();
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    throw ELotbookError(QStringLiteral("Поле %1 не найдено в файле %2").arg(name, m_fileName));
}

void TDbfReader::First() {
    m_record = 0;
    SkipDeleted();
}

void TDbfReader::Next() {
    ++m_record;
    SkipDeleted();
}

void TDbfReader::Load() {
    m_row = m_dbf ? DBFReadTuple(m_dbf, m_record) : nullptr;
    if (!m_row)
        throw ELotbookError(
            QStringLiteral("Файл %1: запись %2 не прочитана").arg(m_fileName).arg(m_record + 1));
}

void TDbfReader::SkipDeleted() {
    m_row = nullptr;
    while (!Eof()) {
        Load();
        // Every record starts with its deletion mark, a blank or '*'. Anything
        // else (zero bytes of a torn copy or a sparse file) is no record.
        if (m_row[0] != ' ' && m_row[0] != '*')
            throw ELotbookError(QStringLiteral("Файл %1 поврежден: запись %2 испорчена "
                                               "(нет отметки записи)")
                                    .arg(m_fileName)
                                    .arg(m_record + 1));
        if (m_row[0] != '*') return;
        ++m_record;
    }
    m_row = nullptr;
}

QByteArray TDbfReader::Raw(int field) const {
    if (!m_row || field < 0 || field >= m_dbf->nFields)
        throw ELotbookError(
            QStringLiteral("Файл %1: нет записи или поля %2").arg(m_fileName).arg(field));
    return QByteArray(m_row + m_dbf->panFieldOffset[field], m_dbf->panFieldSize[field]);
}

bool TDbfReader::FlagSet(int bit) const {
    const char* flags = m_row + m_dbf->panFieldOffset[m_nullFlags];
    return (quint8(flags[bit / 8]) >> (bit % 8)) & 1;
}

QByteArray TDbfReader::Value(int field) const {
    QByteArray raw = Raw(field);
    if (m_nullBit.value(field, -1) >= 0 && FlagSet(m_nullBit[field])) return QByteArray();
    if (m_lengthBit.value(field, -1) >= 0 && FlagSet(m_lengthBit[field])) {
        const int length = quint8(raw.back());
        if (length >= raw.size())
            throw ELotbookError(FieldError(
                field, QStringLiteral("длина значения %1 больше самого поля").arg(length)));
        raw.truncate(length);
    }
    return raw;
}

QByteArray TDbfReader::NumberText(int field) const {
    return Trimmed(Value(field));
}

QString TDbfReader::RecordError(const QString& what) const {
    return QStringLiteral("Файл %1, запись %2: %3")
        .arg(m_fileName, QString::number(RecordNumber()), what);
}

QString TDbfReader::FieldError(int field, const QString& what) const {
    return QStringLiteral("Файл %1, запись %2, поле %3: %4")
        .arg(m_fileName, QString::number(RecordNumber()), FieldNames().value(field), what);
}

void TDbfReader::WrongType(int field, const char* wanted) const {
    const char type = FieldType(field);
    const QString shown = type > ' ' && type <= '~'
                              ? QString(QLatin1Char(type))
                              : QStringLiteral("с кодом %1").arg(int(quint8(type)));
    throw ELotbookError(
        QStringLiteral("Файл %1, поле %2 типа %3: %4")
            .arg(m_fileName, FieldNames().value(field), shown, QString::fromUtf8(wanted)));
}

void TDbfReader::BadValue(int field, const QByteArray& text, const char* kind) const {
    // Control bytes are shown by their codes, never raw.
    const QString shown = ControlsShown(QString::fromUtf8(ToUtf8(text, m_codePage)));
    throw ELotbookError(FieldError(
        field, QStringLiteral("'%1' не является %2").arg(shown, QString::fromUtf8(kind))));
}

namespace {

// A little-endian binary value of a Visual FoxPro field.
template <typename T> T Binary(const QByteArray& raw) {
    T value{};
    if (raw.size() >= qsizetype(sizeof(T))) std::memcpy(&value, raw.constData(), sizeof(T));
    return qFromLittleEndian(value);
}

} // namespace

double TDbfReader::BinaryNumber(int field, const QByteArray& raw) const {
    switch (FieldType(field)) {
    case 'I':
        return Binary<qint32>(raw);
    case 'Y': // currency: a whole number of ten-thousandths
        return double(Binary<qint64>(raw)) / 10000.0;
    default: { // B: a double
        const quint64 bits = Binary<quint64>(raw);
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    }
}

bool TDbfReader::IsBinaryNumber(int field) const {
    const char type = FieldType(field);
    return type == 'I' || type == 'Y' || (type == 'B' && m_visualFoxPro);
}

void TDbfReader::NeedNumberText(int field) const {
    // Digits are read from the number fields and from text; a date, a
    // logical or a memo is no number.
    switch (FieldType(field)) {
    case 'N':
    case 'F':
    case 'C':
    case 'V':
        return;
    default:
        WrongType(field, "не читается как число");
    }
}

qint32 TDbfReader::AsInteger(int field) const {
    if (IsBinaryNumber(field)) {
        const QByteArray raw = Value(field);
        if (raw.isEmpty()) return 0; // null
        const double value = BinaryNumber(field, raw);
        if (!std::isfinite(value) || value != std::floor(value) || value < INT32_MIN ||
            value > INT32_MAX)
            throw ELotbookError(FieldError(
                field, QStringLiteral("%1 не является целым числом").arg(value, 0, 'g', 15)));
        return qint32(value);
    }
    NeedNumberText(field);
    const QByteArray text = NumberText(field);
    if (text.isEmpty()) return 0;
    const char* begin = text.constData();
    const char* end = begin + text.size();
    if (*begin == '+') ++begin;
    qint64 value = 0;
    auto [p, ec] = std::from_chars(begin, end, value);
    // A whole number written with a zero fraction ("12.00") is still whole.
    if (ec == std::errc() && p != end && *p == '.') {
        const char* q = p + 1;
        while (q != end && *q == '0')
            ++q;
        if (q == end) p = end;
    }
    if (ec != std::errc() || p != end || value < INT32_MIN || value > INT32_MAX)
        BadValue(field, text, "целым числом");
    return qint32(value);
}

double TDbfReader::AsFloat(int field) const {
    if (IsBinaryNumber(field)) {
        const QByteArray raw = Value(field);
        if (raw.isEmpty()) return 0; // null
        const double value = BinaryNumber(field, raw);
        if (!std::isfinite(value))
            throw ELotbookError(FieldError(field, QStringLiteral("не является числом")));
        return value;
    }
    NeedNumberText(field);
    const QByteArray text = NumberText(field);
    if (text.isEmpty()) return 0;
    const char* begin = text.constData();
    const char* end = begin + text.size();
    if (*begin == '+') ++begin;
    double value = 0;
    auto [p, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    if (ec != std::errc() || p != end || !std::isfinite(value)) BadValue(field, text, "числом");
    return value;
}

QByteArray TDbfReader::AsUtf8(int field) const {
    // Binary numbers, dates and times, memos and blobs are never taken as
    // their bytes.
    if (!IsText(field)) WrongType(field, "не читается как текст");
    QByteArray raw = Value(field);
    int to = int(raw.size());
    while (to > 0 && (raw[to - 1] == ' ' || raw[to - 1] == '\0'))
        --to;
    raw.truncate(to);
    return ToUtf8(raw, m_codePage);
}

QString TDbfReader::AsText(int field) const {
    return QString::fromUtf8(AsUtf8(field));
}
