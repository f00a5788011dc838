#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <shapefil.h>

// Reads the back office's dBase tables, record by record, over shapelib.
// Records marked deleted are skipped. Field values come from the field's own
// text: numbers are converted strictly (a bad value is an error, never a
// silent 0), text arrives in the code page that the file's language-driver
// byte names (Windows-1251, also when unmarked, or DOS 866). Visual FoxPro's
// binary numbers (I, Y, B) are read as numbers, its Varchar (V) by the
// length it stores, and its null values (_NullFlags) as blanks; a field of
// a type that cannot give what is asked (a text from a binary number, a
// number from a date, anything from a memo) is an ELotbookError naming the
// file, the field and its type.
class TDbfReader {
public:
    enum class CodePage { Cp1251, Cp866 };

    TDbfReader(const QString& folder, const QString& fileName);
    ~TDbfReader();
    TDbfReader(const TDbfReader&) = delete;
    TDbfReader& operator=(const TDbfReader&) = delete;

    // False when the file cannot be opened or is no dBase table (OpenError
    // says why). Throws ELotbookError, naming the file, when the table is
    // cut short.
    bool Open();
    QString OpenError() const { return m_openError; }
    bool IsOpen() const { return m_dbf != nullptr; }
    void Close();

    QString FileName() const { return m_fileName; }
    QString Path() const { return m_path; }
    CodePage Encoding() const { return m_codePage; }
    int RecordCount() const;
    QStringList FieldNames() const;
    // Whether a field is stored as a number (N or F).
    bool IsNumberField(int field) const;
    // The field's dBase type letter (C, N, F, D, L, I, Y, B ...).
    char FieldType(int field) const;
    // Whether the field can be read as a number: N or F as text, or the
    // binary integer, currency and double of Visual FoxPro (I, Y, B).
    bool IsNumeric(int field) const;
    // Whether the field holds text: C, V (Varchar), and N, F, D and L, whose
    // values are written as text.
    bool IsText(int field) const;

    // The index of a field, found without regard to case; throws ELotbookError
    // naming the field when the table has none.
    int FieldIndex(const QString& name) const;

    // Iteration over the records that are not marked deleted.
    void First();
    bool Eof() const { return m_record >= RecordCount(); }
    void Next();

    // Values of the current record. A blank or null number reads as 0; text
    // in a number field is an ELotbookError naming the field and the record.
    qint32 AsInteger(int field) const;
    double AsFloat(int field) const;
    // Text without the trailing blanks that pad it, converted to Unicode; a
    // null value is empty.
    QString AsText(int field) const;
    // The same text as UTF-8 bytes (the loaders bind these directly).
    QByteArray AsUtf8(int field) const;

    // The current record's number in the file, counting from 1.
    int RecordNumber() const { return m_record + 1; }
    // Error texts naming the file and the current record (and the field).
    QString RecordError(const QString& what) const;
    QString FieldError(int field, const QString& what) const;

private:
    void Load(); // reads the current record into m_row
    void SkipDeleted();
    QByteArray Raw(int field) const; // the field's bytes as stored
    // The value's bytes: a Varchar's by its stored length, a null value's
    // none.
    QByteArray Value(int field) const;
    QByteArray NumberText(int field) const; // trimmed; throws on a missing record
    bool FlagSet(int bit) const;            // a bit of the record's _NullFlags
    // Reads Visual FoxPro's field flags from the header: which fields keep
    // their length or their null mark in _NullFlags. False when the header
    // asks for more marks than _NullFlags holds.
    bool ReadFieldFlags(const QByteArray& header);
    [[noreturn]] void WrongType(int field, const char* wanted) const;
    bool IsBinaryNumber(int field) const;                        // I, Y, or B of Visual FoxPro
    double BinaryNumber(int field, const QByteArray& raw) const; // such a field's value
    void NeedNumberText(int field) const; // throws unless the field holds digits as text
    [[noreturn]] void BadValue(int field, const QByteArray& text, const char* kind) const;

    QString m_path;
    QString m_fileName;
    DBFHandle m_dbf = nullptr;
    CodePage m_codePage = CodePage::Cp1251;
    bool m_visualFoxPro = false;
    // Visual FoxPro: the bit of each field's stored length (V, Q) and of its
    // null mark in the _NullFlags field, or -1.
    QList<int> m_lengthBit;
    QList<int> m_nullBit;
    int m_nullFlags = -1; // the _NullFlags field
    QString m_openError;
    int m_record = 0;
    const char* m_row = nullptr;
};
