// The program as a process for the desktop tests: a private home (profile, log, runtime folder),
// the headless platforms, the start-up trace on, and modules written by the test.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "tests/support/module_builder.h"

namespace rdl::test {

// 64 rows at `speed` ticks of 20 ms each: one pattern plays 64 * speed * 20 ms.
inline bool WriteSong(const QString& path, const std::string& title, int speed) {
    ModuleBuilder builder;
    builder.Title(title).Sample(1, SampleDef{"tone", ModuleBuilder::Square(256), 0, 256});
    builder.Order({0}).Cell(0, 0, 0, 1, 428, 0xF, speed);
    return builder.WriteTo(path.toStdString());
}

class PlayerHome {
public:
    PlayerHome() {
        QDir().mkpath(m_dir.filePath("run"));
        QFile::setPermissions(m_dir.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(m_dir.filePath("config/Rondelay"));
    }
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    // Options: the profile's flag string; the first flag is Auto Play.
    void WriteProfile(const char* options) const {
        QFile profile(Path("config/Rondelay/Rondelay.ini"));
        ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
        profile.write(QByteArray("[Rondelay]\nOptions=") + options + "\n");
    }
    // The program's error log (the device's and the loader's reports), for a failure's message.
    QString Log() const {
        QFile log(Path("state/Rondelay/RDLYERR.LOG"));
        return log.open(QIODevice::ReadOnly) ? "\nlog:\n" + QString::fromLocal8Bit(log.readAll()) : "\n(no log)";
    }
    // `bus`: the session bus address to use; empty: none reachable.
    QProcessEnvironment Environment(const QString& bus = QString()) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("SDL_AUDIODRIVER", "dummy");
        environment.insert("XDG_CONFIG_HOME", Path("config"));
        environment.insert("XDG_STATE_HOME", Path("state"));
        environment.insert("XDG_RUNTIME_DIR", Path("run"));
        environment.insert("QT_LOGGING_RULES", "rondelay.shell.info=true");
        environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.isEmpty() ? QString("unix:path=" + Path("no-bus")) : bus);
        return environment;
    }

private:
    QTemporaryDir m_dir;
};

// One run of the program, its output gathered; killed at the end of the test if still running.
class PlayerProcess {
public:
    PlayerProcess(const QProcessEnvironment& environment, const QStringList& arguments,
                  const QString& workingDirectory = QString()) {
        m_process.setProcessEnvironment(environment);
        if (!workingDirectory.isEmpty()) m_process.setWorkingDirectory(workingDirectory);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(RONDELAY_PROGRAM, arguments);
    }
    ~PlayerProcess() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    QProcess& Process() { return m_process; }
    // Waits until the output contains `text` (true) or `ms` have passed.
    bool WaitFor(const QString& text, int ms = 30000) {
        for (int waited = 0; !Output().contains(text) && waited < ms; waited += 50) {
            if (m_process.state() == QProcess::NotRunning) return Output().contains(text);
            m_process.waitForReadyRead(50);
        }
        return Output().contains(text);
    }
    const QString& Output() {
        m_output += QString::fromLocal8Bit(m_process.readAll());
        return m_output;
    }
    // Ends it as a polite kill does; the exit code, or -1 when it did not end.
    int Terminate() {
        m_process.terminate();
        if (!m_process.waitForFinished(30000)) return -1;
        Output();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    int WaitForExit(int ms = 30000) {
        if (!m_process.waitForFinished(ms)) return -1;
        Output();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

private:
    QProcess m_process;
    QString m_output;
};

}  // namespace rdl::test
