// The desktop's media-player interface (MPRIS 2) on the session bus: the media keys, the sound
// applet and the phones' remotes see the song and drive the player. Every call is a user action:
// it goes through the main window's commands or the play list's own requests, as a menu item or
// a key would, so the transport rules live in one place.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace rdl {

class Song;
class Player;
class PlayList;

// The URI of a file for xesam:url, every byte that is not plain ASCII percent-encoded; an
// archive member ("a.zip/x.mod") as the archive's URI with the member as its fragment.
QString FileUri(const std::string& path);
// The path a file URI names, byte for byte ("file:///x", "file://localhost/x"; a fragment is a
// member of the archive); empty for any other URI.
std::string PathOfFileUri(const QString& uri);
// True when a session bus is there to connect to: DBUS_SESSION_BUS_ADDRESS is set or
// $XDG_RUNTIME_DIR/bus is a socket. No bus is ever started for the player.
bool SessionBusExists(QString* problem);

// What the interface asks of the rest of the program.
struct MprisHooks {
    std::function<void(int id)> command;                // the main window's command entry point
    std::function<bool(const std::string& path)> open;  // adds a file as a drop does and plays it
    std::function<void()> raise;                        // brings the main window to the front
    std::function<void()> quit;                         // closes the main window, with saving
};

class MprisService : public QObject, public QDBusContext {
    Q_OBJECT

public:
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
    static constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
    static constexpr const char* kBusName = "org.mpris.MediaPlayer2.rondelay";
    static constexpr const char* kDesktopEntry = "io.github.rondelay.Rondelay";

    // The parts outlive the service.
    MprisService(Player& player, Song& engine, PlayList& list, MprisHooks hooks);
    ~MprisService() override;

    // Serves the object and owns the bus name (with ".instance<pid>" when another player holds
    // it). False without a usable bus; Problem says why.
    bool Start(const QDBusConnection& bus);
    QString BusName() const { return m_busName; }
    const QString& Problem() const { return m_problem; }

    // org.mpris.MediaPlayer2.Player, as the adaptor serves it.
    QString PlaybackStatus() const;
    QVariantMap Metadata() const;
    qint64 Position() const;  // microseconds played of the song
    double Volume() const;    // 0.0 .. 2.0: the volume slider's 0 .. 200 %
    void SetVolume(double volume);
    bool CanPlay() const;
    bool CanPause() const;
    bool CanGoNext() const;
    bool CanGoPrevious() const;
    // Seeking while a song plays or is paused; each seek is announced with the Seeked signal.
    bool CanSeek() const;
    void Seek(qint64 offsetUs);
    void SetPosition(const QString& trackId, qint64 positionUs);
    QString TrackId() const;  // of the song shown
    void Play();
    void Pause();
    void PlayPause();
    void Stop();
    void Next();
    void Previous();
    bool OpenUri(const QString& uri);  // false (an error reply on the bus): not a local file
    // org.mpris.MediaPlayer2.
    void Raise();
    void Quit();

private:
    void OnTransport(int32_t mode);
    void OnSong(const std::string& file);
    void OnFailed(const std::string& file);
    QVariantMap Snapshot() const;  // the properties that are announced when they change
    void SendChanges();
    void SendSeeked(qint64 positionUs);

    Player& m_player;
    Song& m_engine;
    PlayList& m_list;
    MprisHooks m_hooks;
    std::optional<QDBusConnection> m_bus;
    QString m_busName;
    QString m_problem;

    // The song shown: its number (for the track id), file, title and length.
    uint64_t m_track = 0;
    std::string m_file;
    QString m_title;
    QString m_artist;   // empty where the module names none
    QString m_message;  // the song message, where present
    qint64 m_lengthUs = -1;
    std::string m_playWhenLoaded;  // OpenUri: this file starts once loaded, as Play would

    // What the listeners were last told.
    QVariantMap m_sent;
};

}  // namespace rdl
