// The media-player interface: the two bus adaptors, and the service they ask.
#include "shell/mpris.h"

#include <unistd.h>

#include <sys/stat.h>
#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/packed.h"
#include "engine/song.h"
#include "engine/subsong_name.h"
#include "playlist/playlist.h"
#include "shell/player.h"
#include "ui/command_ids.h"

namespace rdl {

namespace {

// Characters a file URI keeps as they are, besides letters, digits and "-._~": those QUrl keeps
// in a path. Every other byte, and so every byte of a name that is not UTF-8, is written %XX.
const QByteArray kKeptInPath = QByteArrayLiteral("/!$&'()*+,;=:@");

QString PercentEncoded(const std::string& bytes, const QByteArray& kept) {
    return QString::fromLatin1(QByteArray::fromStdString(bytes).toPercentEncoding(kept));
}

// The archive and the member of an "archive.zip/inner.mod" name; false for any other name.
bool SplitArchiveMember(const std::string& name, std::string& archive, std::string& member) {
    if (!IsArchiveEntryName(name)) return false;
    for (size_t slash = name.find('/', 1); slash != std::string::npos; slash = name.find('/', slash + 1)) {
        struct stat info {};
        if (::stat(name.substr(0, slash).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            archive = name.substr(0, slash);
            member = name.substr(slash + 1);
            return true;
        }
    }
    return false;
}

}  // namespace

QString FileUri(const std::string& path) {
    std::string archive;
    std::string member;
    // A member of an archive is no file of its own: the archive's URI, the member as the fragment.
    if (SplitArchiveMember(path, archive, member))
        return "file://" + PercentEncoded(archive, kKeptInPath) + "#" + PercentEncoded(member, kKeptInPath);
    return "file://" + PercentEncoded(path, kKeptInPath);
}

std::string PathOfFileUri(const QString& uri) {
    // Byte for byte: %XX may stand for bytes that are no UTF-8, which QUrl would replace.
    const QByteArray text = uri.toUtf8();
    if (text.size() < 5 || text.left(5).toLower() != "file:") return {};
    QByteArray rest = text.mid(5);
    if (rest.startsWith("//")) {  // an authority: none, or this machine
        const qsizetype slash = rest.indexOf('/', 2);
        if (slash < 0) return {};
        const QByteArray host = rest.mid(2, slash - 2).toLower();
        if (!host.isEmpty() && host != "localhost") return {};
        rest = rest.mid(slash);
    }
    if (!rest.startsWith('/') || rest.contains('?')) return {};
    const qsizetype hash = rest.indexOf('#');
    std::string path = QByteArray::fromPercentEncoding(hash < 0 ? rest : rest.left(hash)).toStdString();
    if (hash >= 0) {
        const std::string member = QByteArray::fromPercentEncoding(rest.mid(hash + 1)).toStdString();
        if (!member.empty()) path += "/" + member;
    }
    if (path.find('\0') != std::string::npos) return {};
    return path;
}

namespace {

// org.mpris.MediaPlayer2: the program as a whole.
class RootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

public:
    // The service is passed as parent, so Qt finds the adaptor among its children when the object
    // is registered, and deletes it along with the service.
    explicit RootAdaptor(MprisService* service) : QDBusAbstractAdaptor(service), m_service(service) {}
    bool CanQuit() const { return true; }
    bool CanRaise() const { return true; }
    bool HasTrackList() const { return false; }
    QString Identity() const { return QStringLiteral("Rondelay"); }
    QString DesktopEntry() const { return QString::fromLatin1(MprisService::kDesktopEntry); }
    QStringList SupportedUriSchemes() const { return {QStringLiteral("file")}; }
    QStringList SupportedMimeTypes() const { return {QStringLiteral("audio/x-mod")}; }

public slots:
    void Raise() { m_service->Raise(); }
    void Quit() { m_service->Quit(); }

private:
    MprisService* m_service;
};

// org.mpris.MediaPlayer2.Player: the transport, the song and the volume.
class PlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(double Rate READ Rate)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(bool CanGoNext READ CanGoNext)
    Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
    Q_PROPERTY(bool CanPlay READ CanPlay)
    Q_PROPERTY(bool CanPause READ CanPause)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)

public:
    explicit PlayerAdaptor(MprisService* service) : QDBusAbstractAdaptor(service), m_service(service) {}
    QString PlaybackStatus() const { return m_service->PlaybackStatus(); }
    // One getter serves Rate, MinimumRate and MaximumRate, and Rate has no setter, so clients see
    // a speed fixed at 1.0.
    double Rate() const { return 1.0; }
    QVariantMap Metadata() const { return m_service->Metadata(); }
    double Volume() const { return m_service->Volume(); }
    void SetVolume(double volume) { m_service->SetVolume(volume); }
    qlonglong Position() const { return m_service->Position(); }
    bool CanGoNext() const { return m_service->CanGoNext(); }
    bool CanGoPrevious() const { return m_service->CanGoPrevious(); }
    bool CanPlay() const { return m_service->CanPlay(); }
    bool CanPause() const { return m_service->CanPause(); }
    bool CanSeek() const { return m_service->CanSeek(); }
    bool CanControl() const { return true; }

signals:
    // Declared so that the interface's description lists it. SendSeeked builds the bus message
    // itself instead of emitting this.
    void Seeked(qlonglong position);

public slots:
    void Next() { m_service->Next(); }
    void Previous() { m_service->Previous(); }
    void Pause() { m_service->Pause(); }
    void PlayPause() { m_service->PlayPause(); }
    void Stop() { m_service->Stop(); }
    void Play() { m_service->Play(); }
    void Seek(qlonglong offset) { m_service->Seek(offset); }
    void SetPosition(const QDBusObjectPath& track, qlonglong position) {
        m_service->SetPosition(track.path(), position);
    }
    // The result is dropped because the bus method returns nothing; a failure reaches the caller
    // as the error reply that the service sends.
    void OpenUri(const QString& uri) { m_service->OpenUri(uri); }

private:
    MprisService* m_service;
};

}  // namespace

MprisService::MprisService(Player& player, Song& engine, PlayList& list, MprisHooks hooks)
    : m_player(player), m_engine(engine), m_list(list), m_hooks(std::move(hooks)) {
    new RootAdaptor(this);
    new PlayerAdaptor(this);
    connect(&m_player, &Player::TransportChanged, this, &MprisService::OnTransport);
    connect(&m_player, &Player::SongLoaded, this, &MprisService::OnSong);
    connect(&m_player, &Player::SongFailed, this, &MprisService::OnFailed);
    connect(&m_player, &Player::VolumeChanged, this, [this](int32_t) { SendChanges(); });
}

MprisService::~MprisService() {
    // The connection is unset until Start has been given a connected bus; the name can still be
    // empty after that, so it has its own test.
    if (!m_bus) return;
    m_bus->unregisterObject(kObjectPath);
    if (!m_busName.isEmpty()) m_bus->unregisterService(m_busName);
}

bool SessionBusExists(QString* problem) {
    // Without an address, Qt's bus library would start a bus of its own (dbus-launch), which
    // outlives the player: only the bus the session has is used.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && address[0] != '\0') return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (runtime != nullptr && runtime[0] == '/' && ::stat((std::string(runtime) + "/bus").c_str(), &info) == 0 &&
        S_ISSOCK(info.st_mode))
        return true;
    if (problem != nullptr) *problem = QStringLiteral("no session bus");
    return false;
}

bool MprisService::Start(const QDBusConnection& bus) {
    if (!bus.isConnected()) {
        m_problem = QStringLiteral("no session bus");
        return false;
    }
    m_bus = bus;
    // The object is registered before the name is requested, so a client that sees the name appear
    // can already call the object.
    if (!m_bus->registerObject(kObjectPath, this)) {
        m_problem = QStringLiteral("cannot serve ") + kObjectPath + ": " + m_bus->lastError().message();
        return false;
    }
    // A second player (-new, or another profile) takes the name the interface allows for that.
    for (const QString& name :
         {QString::fromLatin1(kBusName), QString::fromLatin1(kBusName) + ".instance" + QString::number(::getpid())}) {
        // The plain name is tried first and fails if another process holds it. Process 4242 would
        // then get the same name ending in ".instance4242".
        if (m_bus->registerService(name)) {
            m_busName = name;
            // The state at this moment is the baseline: clients read it when they find the name,
            // and later signals carry just the differences from it.
            m_sent = Snapshot();
            return true;
        }
    }
    m_problem = QStringLiteral("cannot own the bus name: ") + m_bus->lastError().message();
    // Without a name the object is withdrawn again, and the empty m_busName keeps the senders
    // quiet although m_bus stays set.
    m_bus->unregisterObject(kObjectPath);
    return false;
}

// ---- Properties -------------------------------------------------------------------------------

QString MprisService::PlaybackStatus() const {
    // The interface knows three words, so a stopped song and no song at all both come out as
    // Stopped.
    switch (m_player.TransportMode()) {
        case ModePlaying:
            return QStringLiteral("Playing");
        case ModePaused:
            return QStringLiteral("Paused");
        default:
            return QStringLiteral("Stopped");
    }
}

QString MprisService::TrackId() const {
    // A counter is used because an object path allows just letters, digits and underscores between
    // its slashes, which a file name may break. The third song loaded gets ".../track/3", and
    // loading the same file again gives a new id.
    return QStringLiteral("/io/github/rondelay/Rondelay/track/") + QString::number(m_track);
}

QVariantMap MprisService::Metadata() const {
    QVariantMap metadata;
    if (m_player.TransportMode() == ModeNoSong || m_file.empty()) return metadata;
    metadata.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(TrackId())));
    metadata.insert(QStringLiteral("xesam:title"), m_title);
    metadata.insert(QStringLiteral("xesam:url"), FileUri(m_file));
    if (m_lengthUs >= 0) metadata.insert(QStringLiteral("mpris:length"), QVariant::fromValue<qlonglong>(m_lengthUs));
    // What a module of another format says of itself (a MOD has neither).
    if (!m_artist.isEmpty()) metadata.insert(QStringLiteral("xesam:artist"), QStringList{m_artist});
    if (!m_message.isEmpty()) metadata.insert(QStringLiteral("xesam:comment"), QStringList{m_message});
    return metadata;
}

qint64 MprisService::Position() const {
    // Where the song stands (seeks and Cue/Review included); a stop starts it again.
    return m_player.SongTimeMs() * 1000;
}

bool MprisService::CanSeek() const {
    return m_player.CanSeek();
}

double MprisService::Volume() const {
    return m_player.Volume() / 100.0;
}

void MprisService::SetVolume(double volume) {
    // NaN would pass through the clamp unchanged and have no defined rounding. Infinities are
    // ignored as well, not clamped.
    if (!std::isfinite(volume)) return;
    // The slider's thumb: 0 at the top (200 %) .. 100 at the bottom, in steps of 2 %.
    const int percent = static_cast<int>(std::lround(std::clamp(volume, 0.0, 2.0) * 100.0));
    // A volume of 1.0 gives 100 % and thumb 50; 2.0 gives thumb 0. Odd percentages round down to
    // the slider's step: 0.75 gives 75, then 75 / 2 = 37, so thumb 63, which is 74 %.
    m_player.MoveSlider(VolumeSlider, 100 - percent / 2);
}

bool MprisService::CanPlay() const {
    // This says whether there is a song to play, not whether Play would act now: it stays true
    // while the song is playing.
    return m_player.TransportMode() != ModeNoSong;
}

bool MprisService::CanPause() const {
    return m_player.TransportMode() != ModeNoSong;
}

bool MprisService::CanGoNext() const {
    return !m_list.IsEmpty();
}

bool MprisService::CanGoPrevious() const {
    return !m_list.IsEmpty();
}

// ---- Methods ----------------------------------------------------------------------------------

// Both go through the player's seek, as the Ctrl+arrow keys do; the mixing thread makes the move
// at its next buffer, and the listeners hear of it at once.
void MprisService::Seek(qint64 offsetUs) {
    // Any 64-bit offset: the sum saturates, and the place announced stays within the song.
    qint64 target = 0;
    if (__builtin_add_overflow(Position(), offsetUs, &target)) target = offsetUs < 0 ? 0 : INT64_MAX;
    target = std::max<qint64>(target, 0);
    if (m_lengthUs >= 0) target = std::min(target, m_lengthUs);
    if (m_player.SeekBy(offsetUs / 1000)) SendSeeked(target);
}

void MprisService::SetPosition(const QString& trackId, qint64 positionUs) {
    // The interface ignores a stale track id and a place outside the song.
    if (trackId != TrackId() || positionUs < 0 || (m_lengthUs >= 0 && positionUs > m_lengthUs)) return;
    if (m_player.SeekTo(positionUs / 1000)) SendSeeked(positionUs);
}

// The transport as the main window offers it: Play is enabled when stopped, Pause (which also
// resumes) while paused or playing, Stop while playing.
void MprisService::Play() {
    const int32_t mode = m_player.TransportMode();
    if (mode == ModeStopped) {
        m_hooks.command(cmd::Play);
    } else if (mode == ModePaused) {
        // The same command would pause a playing song, so Play does nothing in that mode, nor when
        // there is no song.
        m_hooks.command(cmd::Pause);
    }
}

void MprisService::Pause() {
    // The command toggles, so without this test a second Pause would resume the song.
    if (m_player.TransportMode() == ModePlaying) m_hooks.command(cmd::Pause);
}

void MprisService::PlayPause() {
    if (m_player.TransportMode() == ModeStopped) {
        m_hooks.command(cmd::Play);
    } else if (m_player.TransportMode() >= ModePaused) {
        // The test above relies on the order of the mode constants: ModePaused and those numbered
        // higher take this branch, and having no song must stay below them.
        m_hooks.command(cmd::Pause);
    }
}

// Stopped, the player waits (the interface's Stop, unlike the window's, does not go on to the
// next entry with Auto Play).
void MprisService::Stop() {
    if (m_player.TransportMode() >= ModePaused) m_player.StopAndWait();
}

// From the loop, after the answer has gone out: a load that fails shows a box, which waits for
// the user.
void MprisService::Next() {
    QTimer::singleShot(0, this, [this] { m_player.StepTo(true); });
}

void MprisService::Previous() {
    QTimer::singleShot(0, this, [this] { m_player.StepTo(false); });
}

bool MprisService::OpenUri(const QString& uri) {
    const std::string path = PathOfFileUri(uri);
    QString problem;
    struct stat info {};
    if (path.empty()) {
        problem = QStringLiteral("not a local file: ");
    } else if (::stat(path.c_str(), &info) != 0 && !IsArchiveEntryName(path)) {
        problem = QStringLiteral("the file does not exist: ");
    } else if (!IsArchiveEntryName(path) && !S_ISREG(info.st_mode)) {
        problem = QStringLiteral("not a regular file: ");
    } else {
        m_playWhenLoaded = path;
        if (m_hooks.open(path)) return true;
        m_playWhenLoaded.clear();
        problem = QStringLiteral("not a module file: ");
    }
    // The bus call sets this object's context, although the adaptor carries the method.
    if (calledFromDBus()) sendErrorReply(QDBusError::InvalidArgs, problem + uri);
    return false;
}

void MprisService::Raise() {
    // The hook is optional, and calling an empty std::function would throw.
    if (m_hooks.raise) m_hooks.raise();
}

void MprisService::Quit() {
    // After the answer has gone out: the window closes from the loop.
    QTimer::singleShot(0, this, [this] {
        if (m_hooks.quit) m_hooks.quit();
    });
}

// ---- What the player tells ---------------------------------------------------------------------

void MprisService::OnTransport(int32_t) {
    SendChanges();
}

void MprisService::OnFailed(const std::string&) {
    // The song shown before is gone: while the box about this one is up, there is none.
    m_file.clear();
    m_title.clear();
    m_lengthUs = -1;
    SendChanges();
}

void MprisService::OnSong(const std::string& file) {
    // Still stopped at its start: the duration scan leaves it so.
    ++m_track;
    m_file = file;
    const QString title = QString::fromStdString(m_engine.GetModuleTitle()).trimmed();
    // One song of a module is named with its place: "Title [2/4]".
    const std::string label = SubsongLabel(file);
    const std::string path = label.empty() ? file : SplitSubsongName(file).path;
    m_title =
        (title.isEmpty() ? QFileInfo(QString::fromStdString(path)).fileName() : title) + QString::fromStdString(label);
    m_artist = QString::fromStdString(m_engine.ModuleMetadata("artist")).trimmed();
    m_message = QString::fromStdString(m_engine.ModuleMetadata("message")).trimmed();
    const int64_t lengthMs = m_player.SongLengthMs();  // scanned once by the player at the load
    m_lengthUs = lengthMs > 0 ? lengthMs * 1000 : -1;
    SendChanges();
    if (!m_playWhenLoaded.empty() && m_playWhenLoaded == file) {
        m_playWhenLoaded.clear();
        // Once the load has finished (Auto Play may have started the song already).
        QTimer::singleShot(0, this, [this] {
            if (m_player.TransportMode() == ModeStopped) m_hooks.command(cmd::Play);
        });
    }
}

// The keys must match the property names in PlayerAdaptor. Position is left out because MPRIS does
// not announce it: clients count on from the last value they read, and Seeked tells them of jumps.
QVariantMap MprisService::Snapshot() const {
    return {
        {QStringLiteral("PlaybackStatus"), PlaybackStatus()},
        {QStringLiteral("Metadata"), Metadata()},
        {QStringLiteral("Volume"), Volume()},
        {QStringLiteral("CanPlay"), CanPlay()},
        {QStringLiteral("CanPause"), CanPause()},
        {QStringLiteral("CanGoNext"), CanGoNext()},
        {QStringLiteral("CanGoPrevious"), CanGoPrevious()},
        {QStringLiteral("CanSeek"), CanSeek()},
    };
}

void MprisService::SendChanges() {
    if (!m_bus || m_busName.isEmpty()) return;
    const QVariantMap now = Snapshot();
    QVariantMap changed;
    for (auto it = now.begin(); it != now.end(); ++it) {
        // A key that has not been sent before yields an invalid variant here, which differs from
        // the real value and so counts as changed.
        if (m_sent.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
    }
    m_sent = now;
    if (changed.isEmpty()) return;
    QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The standard signal takes the interface's name, the changed values and a list of names to be
    // read again. The list is empty because each change is sent with its value.
    signal << QString::fromLatin1(kPlayerInterface) << changed << QStringList();
    m_bus->send(signal);
}

void MprisService::SendSeeked(qint64 positionUs) {
    if (!m_bus || m_busName.isEmpty()) return;
    QDBusMessage signal =
        QDBusMessage::createSignal(kObjectPath, QString::fromLatin1(kPlayerInterface), QStringLiteral("Seeked"));
    // The cast fixes the argument as a signed 64-bit integer, the type that the interface gives to
    // times in microseconds.
    signal << qlonglong(positionUs);
    m_bus->send(signal);
}

}  // namespace rdl

#include "mpris.moc"
