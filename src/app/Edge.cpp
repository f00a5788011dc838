/*
 * Funnels what a handler throws into one log entry and one message; the filter variant runs
 * through the same path.
 */
#include "app/Edge.h"

#include "core/Errors.h"
#include "core/EventLog.h"
#include "core/Messages.h"

#include <QString>
#include <exception>

void RunAtEdge(const std::function<void()>& handler) {
    QString shown, logged;
    try {
        handler();
        return;
    } catch (const ELotbookError& e) {
        shown = e.Message();
        logged = e.LogText();
    } catch (const std::exception& e) {
        shown = logged = QStringLiteral("Внутренняя ошибка: ") + QString::fromUtf8(e.what());
    } catch (...) {
        shown = logged = QStringLiteral("Неизвестная ошибка");
    }
    // Reached only after a catch, since success returns inside the try.
    WriteLog(logged);
    ShowMessage(shown);
}

bool FilterAtEdge(const std::function<bool()>& filter) {
    // Keeps this value if the filter throws before the assignment.
    bool taken = true;
    RunAtEdge([&] { taken = filter(); });
    return taken;
}
