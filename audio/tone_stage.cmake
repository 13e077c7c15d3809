# The audio device's tone controls (bass, treble, reverb, chorus): plain C++, no Qt or SDL.
add_library(rondelay_tone_stage STATIC
  ${CMAKE_CURRENT_LIST_DIR}/tone_stage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tone_parts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tone_mixer.cpp)
target_include_directories(rondelay_tone_stage PUBLIC ${PROJECT_SOURCE_DIR})
