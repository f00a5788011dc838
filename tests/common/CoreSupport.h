#pragma once

// What the tests of every layer share: a run folder with its database, the
// operator's answers, the event log's lines and the sounds, without any
// screen or Qt Gui.

#include "core/Messages.h"
#include "platform/Sound.h"

#include <QCoreApplication>
#include <QQueue>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

// Records every message shown and answers questions and password prompts
// from queues (No and Cancel when a queue is empty).
class TScriptedResponder : public IMessageResponder {
public:
    TScriptedResponder() { SetMessageResponder(this); }
    ~TScriptedResponder() override { SetMessageResponder(nullptr); }

    void Message(const QString& text) override { Shown << text; }
    bool YesNo(const QString& text) override {
        Shown << text;
        return !Answers.isEmpty() && Answers.dequeue();
    }
    bool Password(const QString& caption, const QString& prompt, QString& value) override {
        Shown << caption + QLatin1Char('|') + prompt;
        if (Passwords.isEmpty()) return false;
        value = Passwords.dequeue();
        return true;
    }

    QStringList Shown;
    QQueue<bool> Answers;
    QQueue<QString> Passwords;
};

// A run folder in a temporary place: the database made from the schema, In, Out, LOG.
class TRunFolder {
public:
    explicit TRunFolder(bool withDatabase = true);
    QString Path() const { return m_dir.path(); }
    QString File(const QString& name) const { return m_dir.filePath(name); }
    QString DatabaseFile() const { return File(QStringLiteral("dbLotbook.s3db")); }
    void WriteFile(const QString& name, const QByteArray& content) const;

private:
    QTemporaryDir m_dir;
};

// Makes a database file from the project's schema; empty on success, else the error.
QString CreateDatabaseFromSchema(const QString& file);
// Runs SQL on a database file through its own connection (as another process would).
QString ExecOnFile(const QString& file, const QString& sql);
// Damages the root page of `table` in a closed database file: the page keeps
// its type, its cells point nowhere, and SQLite reports the database as
// malformed once a statement reads the table. Empty on success, else the error.
QString DamageTable(const QString& file, const QString& table);
// The lines of a log file as text (Windows-1251, CR LF).
QStringList ReadLogLines(const QString& file);

// The sounds the program would have made, in order, since the last Clear();
// installed for every test program, so that no test rings the bell.
struct TSoundLog {
    static QList<TSound>& Heard();
    static void Install();
};

// Starts the test class of a layer below the screens under a plain
// application object (no Qt Gui).
#define LOTBOOK_CORE_TEST_MAIN(TestClass)                                                          \
    int main(int argc, char** argv) {                                                              \
        QCoreApplication app(argc, argv);                                                          \
        TSoundLog::Install();                                                                      \
        TestClass tc;                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
