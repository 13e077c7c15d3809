#pragma once
// "Export WAV...": the save dialog, the render on a thread of its own (playback goes on) and the
// progress dialog with the share done, the time left and a Cancel button. A failed export tells
// the user why in a box; a cancelled one just ends. Neither leaves a file behind.
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "audio/wav_export.h"

class QTimer;
class QWidget;

namespace rdl {

// Asks for the file to write, starting at `suggested`; an empty answer cancels. Tests replace
// the dialog; an empty runner restores it.
using ExportNameRunner = std::function<QString(QWidget* owner, const QString& suggested)>;
void SetExportNameRunner(ExportNameRunner runner);
QString AskExportName(QWidget* owner, const QString& suggested);

// "Export Channels...": asks for the folder the stems go to, the same way (tests replace it).
void SetExportFolderRunner(ExportNameRunner runner);
QString AskExportFolder(QWidget* owner, const QString& suggested);

// The file name a save dialog suggests for a module: its folder (the archive's, for an entry of
// one) and its name without the module and packing extensions, with ".wav".
QString SuggestedExportName(const QString& module);

class WavExportJob : public QObject {
    Q_OBJECT

public:
    explicit WavExportJob(QWidget* owner);
    ~WavExportJob() override;  // cancels a running export and waits for its thread

    // Starts rendering into `target`; false while another export runs.
    bool Start(const RenderOptions& options, const std::string& target);
    // The same for one WAV per channel into `folder` (ExportStems), with the same dialog.
    bool StartStems(const RenderOptions& options, const std::string& folder);
    bool Running() const { return m_running; }
    void Cancel() { m_progress.cancel.store(true, std::memory_order_relaxed); }
    const WavExportResult& Result() const { return m_result; }
    QProgressDialog* Dialog() const { return m_dialog; }
    // The dialog's text for a share done (0..1) and the seconds left (< 0: not yet known).
    static QString ProgressText(double share, double secondsLeft);

signals:
    // The export ended (written, cancelled or failed; a failure's box has been shown).
    void Finished();

private:
    bool Run(const QString& title, const std::string& target, std::function<WavExportResult(WavExportProgress&)> work);
    void Poll();
    void Finish();

    QWidget* m_owner;
    QPointer<QProgressDialog> m_dialog;  // a child of the owner, which may delete it first
    QTimer* m_timer;
    std::thread m_thread;
    WavExportProgress m_progress;
    WavExportResult m_result;  // written by the thread before m_done is set
    std::atomic<bool> m_done{false};
    bool m_running = false;
    bool m_stems = false;
    std::string m_target;
    int64_t m_startedMs = 0;
};

}  // namespace rdl
