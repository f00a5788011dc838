/*
 * Hands progress texts to one replaceable callback; while none is installed, the texts are
 * dropped.
 */
#include "core/Status.h"

namespace {
std::function<void(const QString&)>& Sink() {
    static std::function<void(const QString&)> sink;
    return sink;
}
} // namespace

void ShowStatus(const QString& text) {
    if (Sink()) Sink()(text);
}

void SetStatusSink(std::function<void(const QString&)> sink) {
    Sink() = std::move(sink);
}
