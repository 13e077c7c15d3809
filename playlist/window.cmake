# The play list window, its file dialogs and the drops onto it (Qt).
if(RONDELAY_GUI)
  add_library(rondelay_playlist_window STATIC
    ${CMAKE_CURRENT_LIST_DIR}/list_texts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/list_window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_dialogs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/install_window.cpp)
  target_link_libraries(rondelay_playlist_window PUBLIC rondelay_playlist_model rondelay_ui Qt6::Widgets)
endif()
