// The main window's "Export WAV..." and "Export Channels...": the file name or folder from a
// dialog, then the job.
#include <QFileInfo>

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

void MainWindow::ExportChannels() {
    if (m_export == nullptr) m_export = new WavExportJob(this);
    if (m_export->Running()) return;
    const std::string file = m_player.LoadedFile();
    if (file.empty()) return;
    const QString folder =
        AskExportFolder(m_frame, QFileInfo(SuggestedExportName(QString::fromStdString(file))).absolutePath());
    if (folder.isEmpty()) return;
    m_export->StartStems(m_player.SoundOptions(), folder.toStdString());
}

}  // namespace rdl
