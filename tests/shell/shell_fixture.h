// A main window and its player on a real engine, a test audio device and a real play list, with
// a private profile and message boxes and dialogs answered by the test.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_output.h"
#include "engine/engine.h"
#include "playlist/playlist.h"
#include "shell/main_window.h"
#include "shell/player.h"
#include "tests/support/module_builder.h"
#include "tests/support/test_device.h"
#include "ui/app_context.h"
#include "ui/message_box.h"
#include "ui/profile.h"
#include "ui/window_utils.h"

namespace rdl::test {

// Gives each test a window, a player and an audio output wired to one engine, with modal boxes
// recorded instead of shown. SetUp only prepares the profile path and the two runners; nothing is
// built until the test calls Start, so hooks, profile values, list entries and failDeviceOpen must
// be set before that. Tests then act through Trigger, the sliders or the keys, and read the
// outcome from the window texts, the ticks and the engine. Close takes the window, player and
// audio apart, after which Start may be called again on the same engine and list.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        SetProfilePath(Path("Rondelay.ini"));
        SetBoxRunner([this](const BoxRequest& request) { boxes.push_back(request); });
        // Without a dialogAnswer the dialog is not run and its caller gets 0.
        SetDialogRunner([this](QDialog& dialog) { return dialogAnswer ? dialogAnswer(dialog) : 0; });
        StartPM();
    }

    void TearDown() override {
        // The window goes while the runners and the private profile are still in place, so
        // whatever it does on its way out cannot open a real box or reach the user's settings.
        Close();
        SetBoxRunner(nullptr);
        SetDialogRunner(nullptr);
        SetProfilePath("");
    }

    std::string Path(const std::string& name) const {
        return m_dir.filePath(QString::fromStdString(name)).toStdString();
    }

    // A playable module: one pattern, a note on every channel.
    std::string GoodModule(const std::string& name, const std::string& title = "good", int channels = 4) {
        ModuleBuilder builder;
        builder.Title(title).Channels(channels).Sample(1, SampleDef{"tone", ModuleBuilder::Square(512), 0, 512});
        builder.Order({0}).Cell(0, 0, 0, 1, 428);
        EXPECT_TRUE(builder.WriteTo(Path(name)));
        return Path(name);
    }
    std::string BadModule(const std::string& name) {
        std::FILE* file = std::fopen(Path(name).c_str(), "wb");
        std::fputs("not a module", file);
        std::fclose(file);
        return Path(name);
    }

    // Builds the window and lets its deferred start-up run.
    void Start(LaunchOptions options = SkipSetup()) {
        auto device = std::make_unique<TestDevice>();
        device->failOpen = failDeviceOpen;
        // The next line gives the device away, so this plain pointer is the test's only way to it
        // and is valid only as long as audio lives.
        m_device = device.get();
        audio = std::make_unique<AudioOutput>(std::move(device));
        audio->Attach(*engine);
        context.engine = engine.get();
        context.audio = audio.get();
        context.playList = &list;
        // Hooks run on the filled context but before the player and window are built, so both see
        // what the test installed.
        if (installHooks) installHooks(context);
        player = std::make_unique<Player>(*engine, *audio, list, context.analysis);
        player->SetQuitAtEnd(options.quitAtEnd);
        window = new MainWindow(context, *player, options);
        window->onQuit = [this] { ++quits; };
        Pump();
    }

    static LaunchOptions SkipSetup() {
        LaunchOptions options;
        options.skipSetup = true;
        return options;
    }

    // Closes the frame as the user does: settings saved, the program asked to end.
    void CloseByUser() {
        window->Frame()->close();
        Pump();
    }

    void Close() {
        // The null check lets a test call Close itself and TearDown call it again.
        if (window != nullptr) {
            window->Destroy();
            delete window->Frame();
            window = nullptr;
        }
        // The player was built on *audio, so it has to go first.
        player.reset();
        audio.reset();
    }

    static void Pump() {
        // Several rounds, since handling one event may post another that only a later round picks
        // up.
        for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
    }

    QString Text(int id) const { return window->FieldText(id); }
    int Position(int slider) const { return window->Slider(slider)->value(); }
    bool Ticked(int id) const { return window->Action(id)->isChecked(); }
    bool ItemEnabled(int id) const { return window->Action(id)->isEnabled(); }
    void Trigger(int id) { window->Action(id)->trigger(); }
    void Notify() { player->HandlePlayerNotify(); }
    std::vector<QString> BoxTexts() const {
        std::vector<QString> texts;
        for (const BoxRequest& box : boxes) texts.push_back(box.title + "|" + box.text);
        return texts;
    }

    QTemporaryDir m_dir;
    // Declared before audio and player, so it is destroyed after them. Close does not reset it, so
    // engine state carries over from one Start to the next.
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    std::unique_ptr<AudioOutput> audio;
    std::unique_ptr<Player> player;
    TestDevice* m_device = nullptr;
    PlayList list;
    AppContext context;
    MainWindow* window = nullptr;
    std::vector<BoxRequest> boxes;
    std::function<int(QDialog&)> dialogAnswer;
    std::function<void(AppContext&)> installHooks;
    bool failDeviceOpen = false;
    int quits = 0;
};

}  // namespace rdl::test
