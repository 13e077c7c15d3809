# The sample list and mixer windows (Qt), plugged into the main window through the tool-window hub.
# The pattern window's text and layout: Qt-free.
add_library(rondelay_pattern_view STATIC ${CMAKE_CURRENT_LIST_DIR}/pattern_view.cpp)
target_include_directories(rondelay_pattern_view PUBLIC ${PROJECT_SOURCE_DIR})
if(RONDELAY_GUI AND RONDELAY_AUDIO)
  add_library(rondelay_toolwindows STATIC
    ${CMAKE_CURRENT_LIST_DIR}/sample_list_window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sample_list_window.h
    ${CMAKE_CURRENT_LIST_DIR}/mixer_window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mixer_window.h
    ${CMAKE_CURRENT_LIST_DIR}/pattern_window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pattern_window.h
    ${CMAKE_CURRENT_LIST_DIR}/install.cpp)
  target_link_libraries(rondelay_toolwindows PUBLIC rondelay_pattern_view)
  target_include_directories(rondelay_toolwindows PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(rondelay_toolwindows PUBLIC Qt6::Widgets rondelay_ui rondelay_engine rondelay_audio)
endif()
