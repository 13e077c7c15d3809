#include "toolwindows/mixer_window.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "audio/audio_output.h"
#include "ui/message_box.h"
#include "ui/window_utils.h"

namespace rdl {

namespace {

const char* const kDialTexts[MixerWindow::kFeatures] = {"Treble", "Bass", "Reverb", "Chorus"};

// The layout in pixels: 5 + 4 x 80 wide, dials of 75 x 85 five pixels in from the lower edge.
constexpr int kClientWidth = 325;
constexpr int kClientHeight = 95;
constexpr int kDialPitch = 80;
constexpr int kDialWidth = 75;
constexpr int kDialHeight = 85;
constexpr int kMargin = 5;

}  // namespace

MixerAccess AudioMixerAccess(AudioOutput& audio) {
    MixerAccess a;
    a.detectMixerFeatures = [&audio] { return audio.DetectMixerFeatures(); };
    a.setFeatureLevel = [&audio](int i, int32_t level) { return audio.SetFeatureLevel(i, level); };
    a.getFeatureLevel = [&audio](int i) { return audio.GetFeatureLevel(i); };
    a.featureMask = [&audio] { return audio.FeatureMask(); };
    return a;
}

void DeafDial::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}

MixerWindow::MixerWindow(QWidget* mainFrame, MixerAccess access)
    : m_access(std::move(access)),
      // The position is not stored: the mixer always opens beside the main window.
      m_life(mainFrame, {"Sound Mixer", "Error creating Mixer window", ""},
             {.makeClient = [this] { return MakeClient(); },
              .created = [](DialogFrame& frame) { SetFixedFrameFlags(&frame); },
              .fit = [this](DialogFrame& frame) { Fit(frame); }}) {}

MixerWindow::~MixerWindow() {
    CloseMixerWindow();
}

bool MixerWindow::Supported(int feature) const {
    if (feature < 0 || feature >= kFeatures || !m_access.featureMask) return false;
    return (m_access.featureMask() & (1u << feature)) != 0;
}

QDial* MixerWindow::Dial(int feature) const {
    if (feature < 0 || feature >= kFeatures || !IsOpen()) return nullptr;
    return m_dials[static_cast<size_t>(feature)].data();
}

QWidget* MixerWindow::MakeClient() {
    // Finds the features anew and puts the device back to the levels last chosen.
    if (!m_access.detectMixerFeatures || !m_access.detectMixerFeatures()) {
        ShowBox(BoxRequest{"Rondelay Error", "Current MMPM/2 Drivers do not support extended controls", BoxIcon::None,
                           m_life.Owner()});
        return nullptr;
    }
    auto* client = new QWidget(nullptr);
    client->setObjectName("Mixer");
    client->setFont(PmFont("8.Helv"));
    QPalette palette = client->palette();
    palette.setColor(QPalette::Window, QColor(203, 203, 203));
    client->setPalette(palette);
    return client;
}

void MixerWindow::Fit(DialogFrame& frame) {
    QWidget* client = frame.Client();
    ResizeClient(client, kClientWidth, kClientHeight);
    // The frame erases the client: the dialog colour shows between the dials.
    QPalette framePalette = frame.palette();
    framePalette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
    frame.setPalette(framePalette);

    int next = 0;  // the dials actually created take the positions in turn
    for (int i = 0; i < kFeatures; ++i) {
        auto* box = new QWidget(client);
        box->setAutoFillBackground(true);  // the client's light grey behind dial and text
        box->setGeometry(kMargin + kDialPitch * next, kClientHeight - kMargin - kDialHeight, kDialWidth, kDialHeight);
        const bool supported = Supported(i);
        QDial* dial = supported ? new QDial(box) : new DeafDial(box);
        dial->setObjectName(kDialTexts[i]);
        dial->setProperty("id", kFirstDialId + i);
        dial->setRange(0, 100);
        dial->setSingleStep(10);
        dial->setPageStep(10);
        dial->setNotchTarget(10.0);
        dial->setNotchesVisible(true);
        dial->setTracking(true);
        dial->setValue(m_access.getFeatureLevel ? m_access.getFeatureLevel(i) : 0);
        dial->setEnabled(supported);
        auto* text = new QLabel(kDialTexts[i], box);
        text->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        text->setEnabled(supported);
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(dial, 1);
        layout->addWidget(text, 0);
        // Every step and every tracking position goes to the device.
        QObject::connect(dial, &QDial::valueChanged, client,
                         [this, i](int value) { DialTurned(kFirstDialId + i, value); });
        box->show();
        box->raise();
        m_dials[static_cast<size_t>(i)] = dial;
        ++next;
    }
}

void MixerWindow::DialTurned(int id, int value) {
    const int feature = id - kFirstDialId;
    if (!Supported(feature) || !m_access.setFeatureLevel) return;
    // A refused level leaves the dial where the user put it; the stored level stays as it was.
    m_access.setFeatureLevel(feature, value);
}

bool MixerWindow::SetMixerControl(int feature, int32_t level) {
    if (!Supported(feature) || !m_access.setFeatureLevel) return false;
    const bool accepted = m_access.setFeatureLevel(feature, level);
    QDial* dial = Dial(feature);
    if (accepted && dial != nullptr) {
        // The level has reached the device already: the dial only follows, without a second request.
        dial->hide();
        {
            const QSignalBlocker quiet(dial);
            dial->setValue(std::clamp<int32_t>(level, 0, 100));
        }
        dial->show();
    }
    return accepted;
}

}  // namespace rdl
