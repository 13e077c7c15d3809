# The audio device's tone controls (bass, treble, reverb, chorus): plain C++, no Qt or SDL.
add_library(rondelay_tone_stage STATIC tone_stage.cpp tone_parts.cpp)
target_include_directories(rondelay_tone_stage PUBLIC ${PROJECT_SOURCE_DIR})
