// Command ids of the main menu 3011 (and the transport buttons), as every window sends them to
// the main window's command entry point.
#pragma once

namespace rdl::cmd {

constexpr int Open = 2001;
constexpr int Play = 2004;
constexpr int Stop = 2005;
constexpr int Cue = 2006;
constexpr int Review = 2007;
constexpr int Pause = 2064;
constexpr int VolumeUp = 2087;
constexpr int VolumeDown = 2088;

// Pan items: the first id of each range belongs to channel 1.
constexpr int MuteFirst = 2017;    // .. 2024
constexpr int LeftFirst = 2038;    // .. 2045
constexpr int MiddleFirst = 2072;  // .. 2079
constexpr int RightFirst = 2046;   // .. 2053
constexpr int WideFirst = 2054;    // .. 2061
constexpr int DefaultChannels = 2025;

// The effect presets, in the order of the engine's effects: Normal + effect.
constexpr int Normal = 2027;
constexpr int Cave = 2028;
constexpr int Hall = 2029;
constexpr int Stadium = 2030;
constexpr int Tannoy = 2031;
constexpr int Telephone = 2032;
constexpr int Headphones = 2089;
constexpr int Speakers = 2093;
constexpr int Nonlinear = 2095;
constexpr int SwapLR = 2091;
constexpr int AddEffect = 2080;

constexpr int AutoPlay = 2062;
constexpr int AutoRepeat = 2063;
constexpr int RandomSelect = 2083;
constexpr int OpenWindows = 2090;
constexpr int NtscTiming = 2092;
constexpr int SaveOptions = 2066;

constexpr int SampleInfo = 2068;
constexpr int WaveDisplay = 2085;
constexpr int ChannelInfo = 2071;
constexpr int Fourier = 2069;
constexpr int PlayListWindow = 2070;
constexpr int Mixer = 2084;
constexpr int MiniWindow = 2081;

constexpr int Contents = 2034;
constexpr int Keys = 2035;
constexpr int About = 2036;

// Submenus.
constexpr int FileMenu = 2000;
constexpr int ChannelsMenu = 2008;
constexpr int ChannelMenuFirst = 2009;  // .. 2016
constexpr int EffectsMenu = 2026;
constexpr int PhasedAudioMenu = 2094;
constexpr int OptionsMenu = 2065;
constexpr int WindowMenu = 2067;
constexpr int HelpMenu = 2033;

// Reading between sample bytes (None, Linear, Cubic, Sinc; then the Amiga 500 and 1200 models)
// and the stereo separation (0, 25, 50, 75, 100 %).
constexpr int InterpolationFirst = 2210;       // .. 2213
constexpr int SeparationFirst = 2214;          // .. 2218
constexpr int InterpolationAmigaFirst = 2232;  // .. 2233: Interpolation 4 and 5

// Controls of template 3011: the song place (row, position, length) and the song's name or the
// output format, then the transport buttons. (The sliders are the player's; each slider's
// value text is its id + 1.)
constexpr int RowField = 3012;
constexpr int PositionField = 3013;
constexpr int LengthField = 3014;
constexpr int SongField = 3015;
constexpr int StopButton = 3020;
constexpr int PauseButton = 3023;
constexpr int ReviewButton = 3022;
constexpr int PlayButton = 3019;
constexpr int CueButton = 3021;

// Seeking by time: 10 seconds on (Ctrl+Right) and back (Ctrl+Left) while a song plays.
constexpr int SeekForward = 2225;
constexpr int SeekBack = 2226;
// "Export WAV..." in the File menu: the loaded module rendered into a WAV file.
constexpr int ExportWav = 2220;

// "Export Channels..." in the File menu: one WAV per channel, each with only that channel.
constexpr int ExportChannels = 2240;
// The pattern window (Window menu).
constexpr int PatternWindow = 2241;
// The song's time (elapsed / length) and the position bar under the transport buttons.
constexpr int TimeField = 3040;
constexpr int PositionBar = 3041;

// Accurate playback (2200..2209): the switch, the Tracker Rules submenu (Auto, Amiga, Early,
// PC), the Timing submenu (Auto, Timer, Screen Refresh) and Module Info.
constexpr int AccuratePlayback = 2200;
constexpr int TrackerRulesFirst = 2201;  // .. 2204
constexpr int TimingFirst = 2205;        // .. 2207
constexpr int ModuleInfo = 2208;

// Song Repeats: none, 1, 2, 3 and forever (2250..2254); Fade Out at End.
constexpr int SongRepeatsFirst = 2250;
constexpr int SongRepeatsForever = 2254;
constexpr int FadeOutAtEnd = 2255;

}  // namespace rdl::cmd
