// Whether the program expects a display, from the platform named and the display variables.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "shell/display_check.h"

namespace rdl::test {
namespace {

// Sets the three variables for one case and puts the test program's own back afterwards.
class Environment {
public:
    // A variable that is unset leaves its optional empty, so the destructor can tell it from one
    // that was set to an empty text.
    Environment() {
        for (size_t i = 0; i < kNames.size(); ++i) {
            const char* value = std::getenv(kNames[i]);
            if (value != nullptr) m_saved[i] = value;
        }
    }
    ~Environment() {
        // Putting back an empty optional removes the variable, so one that was unset before the
        // test is unset again after it.
        for (size_t i = 0; i < kNames.size(); ++i) Put(kNames[i], m_saved[i]);
    }
    void Set(const char* platform, const char* display, const char* wayland) {
        Put("QT_QPA_PLATFORM", Value(platform));
        Put("DISPLAY", Value(display));
        Put("WAYLAND_DISPLAY", Value(wayland));
        // The table has no column for this one, so it is cleared in each case; a value inherited
        // from the session that runs the tests could otherwise change the answer.
        Put("WAYLAND_SOCKET", std::nullopt);
    }

private:
    static constexpr std::array<const char*, 4> kNames = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY",
                                                          "WAYLAND_SOCKET"};
    // Null and the empty text stay apart here: null leaves the variable unset, while "" sets it to
    // nothing. The second row of the table uses the empty form for both display variables and
    // still expects false.
    static std::optional<std::string> Value(const char* text) {
        return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
    }
    // The last argument of setenv lets it overwrite a value that is already there, which the loop
    // over the cases depends on.
    static void Put(const char* name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Entry i belongs to kNames[i], so the two arrays have to keep the same length and order.
    std::array<std::optional<std::string>, 4> m_saved;
};

TEST(DisplayCheckTest, APlatformNeedsItsDisplayServerOrNone) {
    // Text after a colon, as in "vnc:size=800x600", is not part of the platform name, and in a
    // list such as "wayland;xcb" one platform with its display is enough. The last row ends with
    // "-platform" and no value after it, which must count as no platform named.
    const struct Case {
        const char* platform;  // nullptr: unset
        const char* display;
        const char* wayland;
        std::vector<std::string> arguments;
        bool expected;
    } cases[] = {
        {nullptr, nullptr, nullptr, {}, false},
        {nullptr, "", "", {}, false},
        {nullptr, ":0", nullptr, {}, true},
        {nullptr, nullptr, "wayland-0", {}, true},
        {"", nullptr, nullptr, {}, false},
        {"offscreen", nullptr, nullptr, {}, true},
        {"minimal", nullptr, nullptr, {}, true},
        {"vnc:size=800x600", nullptr, nullptr, {}, true},
        {"xcb", nullptr, "wayland-0", {}, false},
        {"xcb", ":1", nullptr, {}, true},
        {"wayland", ":1", nullptr, {}, false},
        {"wayland-egl", nullptr, "wayland-0", {}, true},
        {"wayland;xcb", ":1", nullptr, {}, true},
        {"wayland;xcb", nullptr, nullptr, {}, false},
        // Qt's own -platform option names the platform too, before the variable.
        {nullptr, nullptr, nullptr, {"-platform", "offscreen", "song.mod"}, true},
        {"offscreen", nullptr, nullptr, {"-platform", "xcb"}, false},
        {nullptr, nullptr, nullptr, {"song.mod", "-platform"}, false},
    };
    // It lives outside the loop: the variables are saved once, before the first case changes them,
    // and restored once at the end.
    Environment environment;
    for (const Case& c : cases) {
        environment.Set(c.platform, c.display, c.wayland);
        EXPECT_EQ(DisplayExpected(c.arguments), c.expected)
            << (c.platform ? c.platform : "(unset)") << " DISPLAY=" << (c.display ? c.display : "(unset)")
            << " WAYLAND_DISPLAY=" << (c.wayland ? c.wayland : "(unset)") << " arguments " << c.arguments.size();
    }
}

}  // namespace
}  // namespace rdl::test
