# The wave display and analyser windows (Qt), and their installation into the main window's hub.
if(RONDELAY_GUI)
  add_library(rondelay_displays STATIC
    ${CMAKE_CURRENT_LIST_DIR}/wave_window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/analyser_window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/install.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wave_window.h
    ${CMAKE_CURRENT_LIST_DIR}/analyser_window.h
    ${CMAKE_CURRENT_LIST_DIR}/install.h
    ${CMAKE_CURRENT_LIST_DIR}/screen_image.h)
  target_include_directories(rondelay_displays PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(rondelay_displays PUBLIC rondelay_analysis rondelay_ui rondelay_engine Qt6::Widgets)
endif()
