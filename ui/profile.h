// The user profile: one INI file, group [Rondelay], every value stored as text.
#pragma once

#include <QRect>

#include <cstdint>
#include <string>

class QWidget;

namespace rdl {

// The file the operations use; by default $XDG_CONFIG_HOME/Rondelay/Rondelay.ini. Tests point it
// at a file of their own; an empty path goes back to the default.
void SetProfilePath(const std::string& path);
std::string ProfilePath();

// Removes the lock file that a save killed half-way left beside the profile (empty and
// unlocked), so that the next save does not wait for it to age; true: removed.
bool RemoveStaleProfileLock(const std::string& profileFile);

// A missing key gives the default. Texts are kept whole (paths are not cut).
std::string ReadProfileString(const std::string& key, const std::string& defaultText);
void WriteProfileString(const std::string& key, const std::string& text);

// A value that is not wholly a decimal integer gives the default; others are clamped to
// minimum .. maximum.
int32_t ReadProfileInt(const std::string& key, int32_t minimum, int32_t defaultValue, int32_t maximum);
void WriteProfileInt(const std::string& key, int32_t value);

// Window positions, stored as the text "x y width height" (frame position, client size).
void StoreWindowPos(const std::string& key, const QWidget* frame);
// The stored text as a rectangle, each value clamped to a sane range; an empty rectangle when
// there is no usable text.
QRect StoredWindowPos(const std::string& key);
// Moves and sizes the frame from the stored text; false (frame untouched) when there is none.
// Values are clamped to a sane range, and a frame of its present size that would lie off every
// screen goes onto the nearest one.
bool RestoreWindowPos(const std::string& key, QWidget* frame);

}  // namespace rdl
