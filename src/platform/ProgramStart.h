#pragma once

#include <QList>
#include <QString>

// Starts another program on its own: this one neither waits for it, watches
// it nor stops it.
class IProgramStarter {
public:
    virtual ~IProgramStarter() = default;
    // Starts `program` (a path that may use '\' as separator) with its window
    // minimised where the system allows; false with the reason in `error`.
    virtual bool StartMinimised(const QString& program, QString* error) = 0;
};

// Starts programs through the operating system.
IProgramStarter& OsProgramStarter();

// The starter the program uses. Until the program's entry installs
// OsProgramStarter(), every start is refused, so that no test starts a program.
IProgramStarter& ProgramStarter();
// Installs a starter (nullptr restores the one that refuses).
void SetProgramStarter(IProgramStarter* starter);

// A starter for tests: records the programs and starts nothing.
class TTestProgramStarter : public IProgramStarter {
public:
    TTestProgramStarter() { SetProgramStarter(this); }
    ~TTestProgramStarter() override { SetProgramStarter(nullptr); }

    bool StartMinimised(const QString& program, QString* error) override {
        Started << program;
        if (!Refusal.isEmpty()) {
            if (error) *error = Refusal;
            return false;
        }
        return true;
    }

    QList<QString> Started;
    QString Refusal; // when not empty, every start fails with this reason
};
