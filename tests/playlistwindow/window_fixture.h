#pragma once
// A play list window on a fresh play list, with a main window stand-in that records what the
// window sends it and answers the file dialogs from a script.

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFontMetrics>
#include <QMimeData>
#include <QTemporaryDir>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "playlist/file_dialogs.h"
#include "playlist/install_window.h"
#include "playlist/list_texts.h"
#include "playlist/list_window.h"
#include "playlist/playlist.h"
#include "ui/app_context.h"
#include "ui/command_ids.h"
#include "ui/profile.h"
#include "ui/window_utils.h"

namespace rdl::test {

// The main window's side of the play list, as the model sees it.
class FakeHost : public PlayListHost {
public:
    bool AutoRepeat() const override { return autoRepeat; }
    bool RandomSelect() const override { return randomSelect; }
    int32_t TransportMode() const override { return transportMode; }
    bool HoldNext() const override { return holdNext; }
    void ClearHoldNext() override { holdNext = false; }
    void SendCommand(int32_t id) override { sent.push_back(id); }
    void LoadNext() override { ++loadNextCalls; }

    bool autoRepeat = false;
    bool randomSelect = false;
    int32_t transportMode = 0;
    bool holdNext = false;
    std::vector<int32_t> sent;
    int loadNextCalls = 0;
};

class ListWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_home.isValid());
        SetProfilePath((m_home.path() + "/Rondelay.ini").toStdString());
        StartPM();
        m_list.SetHost(&m_host);
        m_context.playList = &m_list;
        m_context.mainFrame = &m_mainFrame;
        m_context.transportMode = [this] { return m_host.transportMode; };
        m_context.command = [this](int id) {
            commands.push_back(id);
            if (id == cmd::Open && m_context.fileDialogs.openModFilesDialog) m_context.fileDialogs.openModFilesDialog();
        };
        m_window = InstallPlayListWindow(m_context);
        ASSERT_NE(m_window, nullptr);
        ProgramFileDialogs().Reset();
        ProgramFileDialogs().SetRunner([this](const FileDialogRequest& request) {
            requests.push_back(request);
            if (answers.empty()) return FileDialogAnswer{};
            FileDialogAnswer answer = answers.front();
            answers.pop_front();
            return answer;
        });
    }

    void TearDown() override {
        CloseListWindow();
        SetPopupRunner({});
        ProgramFileDialogs().Reset();
        m_list.SetView(nullptr);
        Settle();
        SetProfilePath("");
    }

    // Runs the queued calls (the window's initialisation and refresh requests).
    static void Settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    ListClient* Open() {
        m_window->Open();
        Settle();
        return ListClientWindow();
    }

    // The installed window, as the hub holds it.
    void CloseListWindow() { m_window->Close(); }
    bool ListWindowIsOpen() const { return m_window->IsOpen(); }
    DialogFrame* ListFrame() const { return m_window->Frame(); }
    ListClient* ListClientWindow() const { return m_window->Client(); }
    void SetPopupRunner(ListClient::PopupRunner runner) { m_window->SetPopupRunner(std::move(runner)); }

    // A drag entering the widget and dropped there, as the platform delivers it.
    static void DragAndDrop(QWidget* target, QMimeData* mime) {
        const QPointF at(3, 3);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
    }

    // A file in the temporary home; the bytes do not matter to the list.
    std::string MakeFile(const QString& relative) {
        const QString path = m_home.path() + "/" + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("M.K.");
        return path.toStdString();
    }

    std::vector<std::string> Fill(int count) {
        std::vector<std::string> names;
        for (int i = 1; i <= count; ++i) {
            names.push_back(MakeFile(QString("mods/%1.mod").arg(i, 4, 10, QLatin1Char('0'))));
            m_list.AddFile(names.back());
        }
        return names;
    }

    // The text a row shows for a name: the name shortened to the row's width.
    static std::string Shown(ListClient* client, const std::string& name) {
        const QFontMetrics metrics(client->Row(1)->font());
        return ShortenPathToFit(QString::fromStdString(name), client->Row(0)->width(),
                                [&metrics](const QString& text) { return metrics.horizontalAdvance(text); })
            .toStdString();
    }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (PlayListEntry* e = m_list.Head(); e != nullptr; e = e->next) names.push_back(e->name);
        return names;
    }

    QTemporaryDir m_home;
    FakeHost m_host;
    PlayList m_list;
    QWidget m_mainFrame;
    AppContext m_context;
    ListWindow* m_window = nullptr;  // held by m_mainFrame
    std::vector<int> commands;
    std::vector<FileDialogRequest> requests;
    std::deque<FileDialogAnswer> answers;
};

}  // namespace rdl::test
