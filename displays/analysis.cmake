# The Qt-free computing part of the displays: spectrum analysis, analyser renderers, wave panes.
add_library(rondelay_analysis STATIC
  ${CMAKE_CURRENT_LIST_DIR}/spectrum.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dft_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/analyser_render.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wave_panes.cpp)
target_include_directories(rondelay_analysis PUBLIC ${PROJECT_SOURCE_DIR})
