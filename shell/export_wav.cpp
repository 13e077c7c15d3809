/*
 * Asks where an export should go, and runs the export on a worker thread while the user interface
 * stays responsive. A job's Start or StartStems hands a work function to Run, which opens the
 * progress dialog and starts the thread. From then on a timer calls Poll on the interface thread
 * to read the shared counters, and once the worker sets m_done, Finish joins it, closes the dialog
 * and reports. The worker never touches a widget; it shares only m_progress, m_result and m_done
 * with the interface.
 */
#include "shell/export_wav.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>

#include "ui/message_box.h"

namespace rdl {

namespace {

// Held in a function so that it is constructed on first use; an empty runner means the standard
// dialog.
ExportNameRunner& NameRunner() {
    static ExportNameRunner runner;
    return runner;
}

// Returns an empty string when the dialog is dismissed. The bracketed filter matches the extension
// in any letter case.
QString StandardExportName(QWidget* owner, const QString& suggested) {
    QFileDialog dialog(owner, QStringLiteral("Export WAV"), suggested);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("WAV Files (*.[Ww][Aa][Vv])"));
    dialog.selectFile(suggested);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

ExportNameRunner& FolderRunner() {
    static ExportNameRunner runner;
    return runner;
}

QString StandardExportFolder(QWidget* owner, const QString& suggested) {
    QFileDialog dialog(owner, QStringLiteral("Export Channels"), suggested);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

}  // namespace

void SetExportFolderRunner(ExportNameRunner runner) {
    FolderRunner() = std::move(runner);
}

QString AskExportFolder(QWidget* owner, const QString& suggested) {
    const ExportNameRunner& runner = FolderRunner();
    return runner ? runner(owner, suggested) : StandardExportFolder(owner, suggested);
}

void SetExportNameRunner(ExportNameRunner runner) {
    NameRunner() = std::move(runner);
}

// A runner that was set replaces the dialog entirely, and its answer is returned unchanged.
QString AskExportName(QWidget* owner, const QString& suggested) {
    const ExportNameRunner& runner = NameRunner();
    return runner ? runner(owner, suggested) : StandardExportName(owner, suggested);
}

QString SuggestedExportName(const QString& module) {
    // An entry of an archive ("a.zip/x.mod") sits in the archive's folder.
    QString folder = QFileInfo(module).absolutePath();
    while (!folder.isEmpty() && !QFileInfo(folder).isDir()) folder = QFileInfo(folder).absolutePath();
    QString name = QFileInfo(module).fileName();
    // "mod.song" becomes "song", while a file called just "mod." keeps its name because nothing
    // would be left.
    if (name.startsWith(QLatin1String("mod."), Qt::CaseInsensitive) && name.size() > 4) name = name.mid(4);
    // Repeats until a pass removes nothing, because endings can be stacked in any order:
    // "x.gz.mod" loses .mod in the first pass and .gz in the second. The size test keeps a name
    // that consists of an ending alone.
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (const char* end : {".gz", ".bz2", ".xz", ".zip", ".mdz", ".mod"}) {
            const QLatin1String suffix(end);
            if (name.size() > suffix.size() && name.endsWith(suffix, Qt::CaseInsensitive)) {
                name.chop(suffix.size());
                stripped = true;
            }
        }
    }
    return QDir(folder).filePath(name + QStringLiteral(".wav"));
}

WavExportJob::WavExportJob(QWidget* owner) : QObject(owner), m_owner(owner), m_timer(new QTimer(this)) {
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, [this] { Poll(); });
}

// The join waits until the work function returns, since the worker uses members of this object and
// destroying a joinable std::thread ends the process. The dialog is a child of the owner window,
// not of the job, so it has to be deleted here.
WavExportJob::~WavExportJob() {
    Cancel();
    if (m_thread.joinable()) m_thread.join();
    delete m_dialog.data();
}

// The options and the target are captured by value because the worker goes on using them after
// this call has returned.
bool WavExportJob::Start(const RenderOptions& options, const std::string& target) {
    return Run(QStringLiteral("Export WAV"), target,
               [options, target](WavExportProgress& progress) { return ExportWav(options, target, progress); });
}

bool WavExportJob::StartStems(const RenderOptions& options, const std::string& folder) {
    return Run(QStringLiteral("Export Channels"), folder,
               [options, folder](WavExportProgress& progress) { return ExportStems(options, folder, progress); });
}

// Returns false without touching anything while an export is running. The shared state is reset
// before the thread starts, so neither the worker nor Poll sees values of the previous export.
bool WavExportJob::Run(const QString& title, const std::string& target,
                       std::function<WavExportResult(WavExportProgress&)> work) {
    if (m_running) return false;
    if (m_thread.joinable()) m_thread.join();
    m_running = true;
    // The title also decides which error text Finish shows, so it must stay equal to the one Start
    // passes.
    m_stems = title != QStringLiteral("Export WAV");
    m_target = target;
    m_result = WavExportResult{};
    m_progress.cancel.store(false, std::memory_order_relaxed);
    m_progress.framesDone.store(0, std::memory_order_relaxed);
    m_progress.framesExpected.store(0, std::memory_order_relaxed);
    m_done.store(false, std::memory_order_release);

    m_dialog = new QProgressDialog(m_owner);
    m_dialog->setWindowTitle(title);
    m_dialog->setLabelText(ProgressText(0.0, -1.0));
    m_dialog->setCancelButtonText(QStringLiteral("Cancel"));
    m_dialog->setRange(0, 1000);
    m_dialog->setValue(0);
    m_dialog->setMinimumDuration(0);
    // Without these two the dialog would reset and hide itself on reaching 1000, although the
    // worker may not have returned yet.
    m_dialog->setAutoReset(false);
    m_dialog->setAutoClose(false);
    m_dialog->setWindowModality(Qt::NonModal);  // the player stays in use
    connect(m_dialog.data(), &QProgressDialog::canceled, this, [this] { Cancel(); });
    m_dialog->show();

    m_startedMs = QDateTime::currentMSecsSinceEpoch();
    m_thread = std::thread([this, work = std::move(work)] {
        m_result = work(m_progress);
        // Stored last, with release order: when Poll reads true with acquire order, m_result is
        // completely written.
        m_done.store(true, std::memory_order_release);
    });
    m_timer->start();
    return true;
}

// A negative secondsLeft means no estimate yet. The percentage is cut off, not rounded, so 100
// appears only at a full share; 125.4 seconds are shown as 2:05.
QString WavExportJob::ProgressText(double share, double secondsLeft) {
    const int percent = static_cast<int>(std::clamp(share, 0.0, 1.0) * 100.0);
    if (secondsLeft < 0) return QStringLiteral("Exporting... %1 % done").arg(percent);
    const int left = static_cast<int>(secondsLeft + 0.5);
    return QStringLiteral("Exporting... %1 % done, %2:%3 left")
        .arg(percent)
        .arg(left / 60)
        .arg(left % 60, 2, 10, QLatin1Char('0'));
}

// A cancelled export also ends through m_done, so the dialog and the thread are cleaned up in one
// place. Until the expected length is known there is no share to show.
void WavExportJob::Poll() {
    if (m_dialog && m_dialog->wasCanceled()) Cancel();
    if (m_done.load(std::memory_order_acquire)) {
        Finish();
        return;
    }
    const int64_t expected = m_progress.framesExpected.load(std::memory_order_relaxed);
    const int64_t done = m_progress.framesDone.load(std::memory_order_relaxed);
    if (expected <= 0 || !m_dialog) return;
    const double share = std::min(1.0, static_cast<double>(done) / static_cast<double>(expected));
    const double elapsed = static_cast<double>(QDateTime::currentMSecsSinceEpoch() - m_startedMs) / 1000.0;
    // Assumes a steady speed: a quarter done after 10 seconds gives 10 * 0.75 / 0.25 = 30 seconds
    // left.
    const double left = share > 0.0 ? elapsed * (1.0 - share) / share : -1.0;
    m_dialog->setValue(static_cast<int>(share * 1000.0));
    m_dialog->setLabelText(ProgressText(share, left));
}

// m_running and m_dialog are cleared before the box and the signal, so a receiver of Finished can
// start the next export at once. A cancelled export shows no box but still emits Finished.
void WavExportJob::Finish() {
    m_timer->stop();
    if (m_thread.joinable()) m_thread.join();
    m_running = false;
    if (m_dialog) {
        m_dialog->hide();
        m_dialog->deleteLater();  // this may run inside one of its own signals
        m_dialog = nullptr;
    }
    if (!m_result.ok && !m_result.cancelled) {
        ShowBox({QStringLiteral("Export Error"),
                 (m_stems ? QStringLiteral("The channels were not written:\n")
                          : QStringLiteral("The WAV file was not written:\n")) +
                     QString::fromStdString(m_result.error),
                 BoxIcon::Warning, m_owner});
    }
    emit Finished();
}

}  // namespace rdl
