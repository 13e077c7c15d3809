# The sample list and mixer windows (Qt), plugged into the main window through the tool-window hub.
if(RONDELAY_GUI AND RONDELAY_AUDIO)
  add_library(rondelay_toolwindows STATIC
    ${CMAKE_CURRENT_LIST_DIR}/sample_list_window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sample_list_window.h
    ${CMAKE_CURRENT_LIST_DIR}/mixer_window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mixer_window.h
    ${CMAKE_CURRENT_LIST_DIR}/install.cpp)
  target_include_directories(rondelay_toolwindows PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(rondelay_toolwindows PUBLIC Qt6::Widgets rondelay_ui rondelay_engine rondelay_audio)
endif()
