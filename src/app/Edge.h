#pragma once

#include <functional>
#include <utility>

// Runs `handler` at the edge of Qt's dispatch (a slot, an event filter, a
// key handler): an error it throws is written to the event log and shown to
// the operator here, and never passes back through Qt's own code.
void RunAtEdge(const std::function<void()>& handler);

// An event filter's body run at the edge: an event whose handler failed is
// taken (true) and goes no further.
bool FilterAtEdge(const std::function<bool()>& filter);

// A slot for connect() that runs an object's method, or a lambda, at the edge.
template <typename T, typename C, typename R, typename... Args>
auto AtEdge(T* object, R (C::*method)(Args...)) {
    return [object, method](Args... args) { RunAtEdge([&] { (object->*method)(args...); }); };
}
template <typename F> struct TEdgeSlot : TEdgeSlot<decltype(&F::operator())> {};
template <typename C, typename R, typename... Args> struct TEdgeSlot<R (C::*)(Args...) const> {
    template <typename F> static auto Wrap(F f) {
        return [f = std::move(f)](Args... args) { RunAtEdge([&] { f(args...); }); };
    }
};
template <typename F> auto AtEdge(F f) {
    return TEdgeSlot<F>::Wrap(std::move(f));
}
