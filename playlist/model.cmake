# The play list model and its list file: plain C++, used by the shell, the window and the tests.
add_library(rondelay_playlist_model STATIC
  ${CMAKE_CURRENT_LIST_DIR}/playlist.cpp
  ${CMAKE_CURRENT_LIST_DIR}/list_file.cpp)
target_include_directories(rondelay_playlist_model PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(rondelay_playlist_model PUBLIC rondelay_packed rondelay_engine)
