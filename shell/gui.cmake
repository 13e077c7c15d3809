# The top of the desktop program: the shell library (main window, menus, setup dialog, command
# line) and the program build/rondelay, the only place that knows every other folder.
if(RONDELAY_GUI)
  add_library(rondelay_shell STATIC
    ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp
    ${CMAKE_CURRENT_LIST_DIR}/display_check.cpp
    ${CMAKE_CURRENT_LIST_DIR}/setup_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/about_box.cpp
    ${CMAKE_CURRENT_LIST_DIR}/main_layout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/main_window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/main_menu.cpp
    ${CMAKE_CURRENT_LIST_DIR}/main_reading.cpp
    ${CMAKE_CURRENT_LIST_DIR}/main_settings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/place_field.cpp
    ${CMAKE_CURRENT_LIST_DIR}/place_field.h
    ${CMAKE_CURRENT_LIST_DIR}/position_bar.cpp
    ${CMAKE_CURRENT_LIST_DIR}/player.cpp
    ${CMAKE_CURRENT_LIST_DIR}/single_instance.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mpris.cpp
    ${CMAKE_CURRENT_LIST_DIR}/player.h
    ${CMAKE_CURRENT_LIST_DIR}/main_window.h
    ${CMAKE_CURRENT_LIST_DIR}/setup_dialog.h
    ${CMAKE_CURRENT_LIST_DIR}/about_box.h
    ${CMAKE_CURRENT_LIST_DIR}/help_windows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/help_windows.h
    ${CMAKE_CURRENT_LIST_DIR}/help.qrc)
  target_include_directories(rondelay_shell PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(rondelay_shell PUBLIC rondelay_ui rondelay_error_log
    rondelay_engine rondelay_playlist_model Qt6::DBus Qt6::Network)
  # A folder on the command line is read as a dropped folder is.
  target_link_libraries(rondelay_shell PUBLIC rondelay_playlist_window)
  if(TARGET rondelay_audio)
    target_link_libraries(rondelay_shell PUBLIC rondelay_audio)
  endif()
  if(TARGET rondelay_analysis)
    target_link_libraries(rondelay_shell PUBLIC rondelay_analysis)
  endif()

  if(RONDELAY_AUDIO)
    add_executable(rondelay
      ${CMAKE_CURRENT_LIST_DIR}/main.cpp
      ${CMAKE_CURRENT_LIST_DIR}/install_tool_windows.cpp)
    target_link_libraries(rondelay PRIVATE rondelay_shell rondelay_toolwindows rondelay_displays
      rondelay_playlist_window)
    set_target_properties(rondelay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  endif()
endif()
# "Export WAV...": the player's sound as render options, the job and its dialogs.
if(RONDELAY_GUI)
  target_sources(rondelay_shell PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/player_export.cpp
    ${CMAKE_CURRENT_LIST_DIR}/export_wav.cpp
    ${CMAKE_CURRENT_LIST_DIR}/export_wav.h
    ${CMAKE_CURRENT_LIST_DIR}/main_export.cpp)
  target_link_libraries(rondelay_shell PUBLIC rondelay_render_core)
endif()
