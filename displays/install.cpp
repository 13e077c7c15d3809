#include "displays/install.h"

#include "displays/analyser_window.h"
#include "displays/spectrum.h"
#include "displays/wave_window.h"
#include "engine/engine.h"
#include "ui/app_context.h"

#include <QCoreApplication>
#include <QObject>

#include <memory>

namespace rdl {

namespace {

// Owns a window's state for the life of the main frame: destroyed with it (before Qt goes
// away), closing the window first so that its position is stored.
template <typename State>
class StateHolder : public QObject {
public:
    StateHolder(QObject* parent, std::unique_ptr<State> state) : QObject(parent), m_state(std::move(state)) {}
    State& Get() { return *m_state; }

private:
    std::unique_ptr<State> m_state;
};

template <typename State>
State* Hold(AppContext& ctx, std::unique_ptr<State> state) {
    QObject* parent = ctx.mainFrame != nullptr ? static_cast<QObject*>(ctx.mainFrame) : QCoreApplication::instance();
    auto* holder = new StateHolder<State>(parent, std::move(state));
    return &holder->Get();
}

template <typename State>
void Fill(ToolWindow& entry, QPointer<QObject> guard, State* state) {
    // The guard is the holder: once it is gone every call does nothing.
    entry.open = [guard, state] {
        if (guard) state->Open();
    };
    entry.close = [guard, state] {
        if (guard) state->Close();
    };
    entry.isOpen = [guard, state] { return guard && state->IsOpen(); };
    entry.notify = [guard, state] {
        if (guard) state->Update();
    };
}

}  // namespace

void InstallWaveDisplay(AppContext& ctx) {
    if (ctx.engine == nullptr) return;
    WaveDisplay* display = Hold(ctx, std::make_unique<WaveDisplay>(*ctx.engine, ctx.mainFrame));
    QPointer<QObject> guard =
        ctx.mainFrame != nullptr ? static_cast<QObject*>(ctx.mainFrame) : QCoreApplication::instance();
    Fill(ctx.toolWindows.waveDisplay, guard, display);
    ctx.toolWindows.setWaveStyles = [guard, display](const std::string& text) {
        if (guard) display->LoadWaveStyles(text);
    };
    ctx.toolWindows.waveStyles = [guard, display] {
        return guard ? display->SaveWaveStyles() : std::string("LLLLLLLL");
    };
}

void InstallAnalyser(AppContext& ctx) {
    if (ctx.engine == nullptr || ctx.analysis == nullptr) return;
    ctx.engine->SetAnalyserTap(&SpectrumAnalysis::Tap, ctx.analysis);
    Analyser* analyser = Hold(ctx, std::make_unique<Analyser>(*ctx.analysis, ctx.mainFrame));
    QPointer<QObject> guard =
        ctx.mainFrame != nullptr ? static_cast<QObject*>(ctx.mainFrame) : QCoreApplication::instance();
    Fill(ctx.toolWindows.analyser, guard, analyser);
}

}  // namespace rdl
