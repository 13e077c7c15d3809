// The media-player interface's file URIs, byte for byte, and the choice of a session bus.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "shell/mpris.h"
#include "tests/support/packed_writer.h"

namespace rdl::test {
namespace {

TEST(MprisUri, AnyBytePathRoundTrips) {
    for (const std::string& path :
         {std::string("/music/a b/c.mod"), std::string("/x/\xFF\xFE name.mod"),
          std::string("/m\xC3\xBCsik/\xC3\x9F.mod"), std::string("/100%/#x?.mod"), std::string("/a+b/(c);d=e.mod")}) {
        const QString uri = FileUri(path);
        EXPECT_TRUE(uri.startsWith("file:///")) << path;
        for (const QChar c : uri) EXPECT_LT(c.unicode(), 0x80) << uri.toStdString();
        EXPECT_EQ(PathOfFileUri(uri), path) << uri.toStdString();
    }
    EXPECT_EQ(FileUri("/x/\xFF.mod"), "file:///x/%FF.mod");
}

TEST(MprisUri, LocalFileFormsAreReadAndOthersRefused) {
    struct Case {
        const char* uri;
        std::string path;  // empty: refused
    };
    const Case cases[] = {
        {"file:///x/%FF.mod", "/x/\xFF.mod"},
        {"file://localhost/x/a%20b.mod", "/x/a b.mod"},
        {"FILE://LocalHost/x.mod", "/x.mod"},
        {"file:/x.mod", "/x.mod"},
        {"file:///x/m\xC3\xBCsik.mod", "/x/m\xC3\xBCsik.mod"},  // an IRI: its characters as UTF-8
        {"file://other-host/x.mod", ""},
        {"http://example.org/x.mod", ""},
        {"file:x.mod", ""},
        {"file:///x.mod?query", ""},
        {"file:///x%00.mod", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(PathOfFileUri(QString::fromUtf8(c.uri)), c.path) << c.uri;
}

// A member of an archive is no file: its URI is the archive's, with the member as the fragment.
TEST(MprisUri, AnArchiveMemberIsTheArchiveWithAFragment) {
    QTemporaryDir dir;
    const std::string archive = dir.filePath("set of songs.zip").toStdString();
    const std::vector<uint8_t> bytes = Pack(Packing::Zip, {{"a.mod", {1, 2, 3}}, {"dir/b c.mod", {4, 5}}});
    std::ofstream(archive, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const std::string member = archive + "/dir/b c.mod";
    const QString uri = FileUri(member);
    EXPECT_EQ(uri, FileUri(archive) + "#dir/b%20c.mod");
    EXPECT_EQ(PathOfFileUri(uri), member);
}

// Only a bus that is there: the address, or the session's socket in the runtime folder.
TEST(MprisBus, OnlyABusThatExistsIsUsed) {
    QTemporaryDir dir;
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("XDG_RUNTIME_DIR", dir.path().toUtf8().constData(), 1);
    QString problem;
    EXPECT_FALSE(SessionBusExists(&problem));
    EXPECT_EQ(problem, "no session bus");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "", 1);
    EXPECT_FALSE(SessionBusExists(nullptr));

    // A plain file named "bus" is no bus; a socket is.
    const std::string bus = dir.filePath("bus").toStdString();
    std::ofstream(bus) << "x";
    EXPECT_FALSE(SessionBusExists(nullptr));
    ::unlink(bus.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un at = {};
    at.sun_family = AF_UNIX;
    std::strncpy(at.sun_path, bus.c_str(), sizeof at.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
    EXPECT_TRUE(SessionBusExists(nullptr));
    ::close(fd);

    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/somewhere", 1);
    EXPECT_TRUE(SessionBusExists(nullptr));
    if (address.isNull()) {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    } else {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.constData(), 1);
    }
    if (!runtime.isNull()) ::setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
}

}  // namespace
}  // namespace rdl::test
