// The main window's "Export WAV...": the file name from a save dialog, then the job.
#include "shell/export_wav.h"
#include "shell/main_window.h"
#include "ui/window_utils.h"

namespace rdl {

void MainWindow::ExportWav() {
    if (m_export == nullptr) m_export = new WavExportJob(this);
    if (m_export->Running()) return;  // its progress dialog is open
    const std::string file = m_player.LoadedFile();
    if (file.empty()) return;
    const QString chosen = AskExportName(m_frame, SuggestedExportName(QString::fromStdString(file)));
    if (chosen.isEmpty()) return;
    m_export->Start(m_player.SoundOptions(), WavExportName(chosen.toStdString()));
}

}  // namespace rdl
