# The offline path of the player: the options record, the buffer-by-buffer render through the
# device stage and the WAV output; rondelay-render, the player's export and the tests share it.
add_library(rondelay_render_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/render_options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/offline_render.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_wav.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_progress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wav_header.cpp)
target_include_directories(rondelay_render_core PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(rondelay_render_core PUBLIC rondelay_engine rondelay_device_stage)
target_sources(rondelay_render_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/wav_export.cpp)
target_sources(rondelay_render_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/file_choices.cpp)
