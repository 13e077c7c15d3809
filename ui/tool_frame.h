// The one life of a tool window's frame: opening (or bringing an open one to the front), the
// set-up that follows from the queue, showing it at its stored place or beside the main window,
// and closing it by command or by the frame's own close button, storing its place on the way.
// Each window says only what is its own: how its client is built and sized, and what it drops
// when the frame goes.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

#include "ui/window_utils.h"

namespace rdl {

class ToolFrame {
public:
    struct Spec {
        QString title;      // the frame's title
        QString errorText;  // the box shown when the frame cannot be made
        // The profile key of the window's place ("x y width height"); empty: never stored, the
        // window always opens beside the main window. Only the position is taken back: every
        // window keeps its own size.
        std::string placeKey;
    };

    // The window's own parts of the life, in the order they run. Only makeClient is required.
    struct Steps {
        // Builds the client. Returning nullptr opens nothing (the window has told the user why).
        std::function<QWidget*()> makeClient;
        // The frame exists around the client: frame flags, menus, event filters.
        std::function<void(DialogFrame& frame)> created;
        // The queued set-up, before the frame is shown: size the client and fit the frame.
        std::function<void(DialogFrame& frame)> fit;
        // The frame stands shown at its place.
        std::function<void(DialogFrame& frame)> shown;
        // The frame is going, its place stored and the window no longer open (the frame and
        // client themselves still exist): drop what belongs to them. Runs once per opening.
        std::function<void()> forget;
    };

    // owner: the main frame that owns the tool window (none in some tests).
    ToolFrame(QWidget* owner, Spec spec, Steps steps);
    ~ToolFrame();  // a frame still there no longer reports to this object
    ToolFrame(const ToolFrame&) = delete;
    ToolFrame& operator=(const ToolFrame&) = delete;

    void Open();
    void Close();
    bool IsOpen() const { return !m_frame.isNull(); }
    DialogFrame* Frame() const { return m_frame.data(); }
    QWidget* Client() const { return m_client.data(); }
    QWidget* Owner() const { return m_owner; }

private:
    void SetUp();   // the queued set-up of one opening
    void Forget();  // the frame is going, by Close or by its own close

    QWidget* m_owner;
    Spec m_spec;
    Steps m_steps;
    QPointer<DialogFrame> m_frame;  // null when the window does not exist
    QPointer<QWidget> m_client;
    bool m_placed = false;  // the set-up has shown the frame at its place (which is then stored)
};

}  // namespace rdl
