#include "ui/tool_frame.h"

#include <QMetaObject>

#include <utility>

#include "ui/message_box.h"
#include "ui/profile.h"

namespace rdl {

ToolFrame::ToolFrame(QWidget* owner, Spec spec, Steps steps)
    : m_owner(owner), m_spec(std::move(spec)), m_steps(std::move(steps)) {}

ToolFrame::~ToolFrame() {
    if (m_frame) m_frame->onDestroy = nullptr;
}

void ToolFrame::Open() {
    if (m_frame) {
        ShowAndActivate(m_frame);
        return;
    }
    QWidget* client = m_steps.makeClient ? m_steps.makeClient() : nullptr;
    if (client == nullptr) return;
    DialogFrame* frame = CreateDialogWindow(m_owner, m_spec.title, client);
    if (frame == nullptr) {
        delete client;
        ShowBox(BoxRequest{"Rondelay Error", m_spec.errorText, BoxIcon::None, m_owner});
        return;
    }
    m_frame = frame;
    m_client = client;
    m_placed = false;
    frame->onDestroy = [this] { Forget(); };
    if (m_steps.created) m_steps.created(*frame);
    // The rest follows from the queue, as the windows' own set-up message did; a client gone by
    // then (closed at once) drops it.
    QMetaObject::invokeMethod(
        client, [this] { SetUp(); }, Qt::QueuedConnection);
}

void ToolFrame::SetUp() {
    DialogFrame* frame = m_frame.data();
    if (frame == nullptr || m_client.isNull()) return;
    // Only the stored position is taken: every window keeps its own size.
    const QRect stored = m_spec.placeKey.empty() ? QRect() : StoredWindowPos(m_spec.placeKey);
    const bool restored = !stored.isEmpty();
    if (restored) frame->move(KeepOnScreen(stored.topLeft(), ExpectedOuterSize(frame)));
    const QPoint at = frame->pos();
    if (m_steps.fit) m_steps.fit(*frame);
    if (m_frame != frame) return;  // the fit closed it
    if (restored) {
        frame->move(at);  // fitting may have pulled it inwards; the stored place stands
        ShowAndActivate(frame);
        // Only a shown frame knows its decoration: one out of reach with it goes onto the screen.
        const QPoint kept = KeepOnScreen(stored.topLeft(), frame->frameGeometry().size());
        if (kept != frame->pos()) frame->move(kept);
    } else {
        ShowBesideOwner(frame);
    }
    m_placed = true;
    if (m_steps.shown) m_steps.shown(*frame);
}

void ToolFrame::Close() {
    DialogFrame* frame = m_frame.data();
    if (frame == nullptr) return;
    Forget();
    frame->onDestroy = nullptr;
    delete frame;
}

void ToolFrame::Forget() {
    DialogFrame* frame = m_frame.data();
    if (frame == nullptr) return;  // the frame's own close and Close may both arrive
    frame->hide();
    // A frame never shown at its place has none worth keeping: the stored one stays.
    if (m_placed && !m_spec.placeKey.empty()) StoreWindowPos(m_spec.placeKey, frame);
    m_frame = nullptr;
    m_client = nullptr;
    m_placed = false;
    if (m_steps.forget) m_steps.forget();
}

}  // namespace rdl
