# The audio output on SDL2: the device, the ring, the mixing thread and the mixer features.
if(RONDELAY_AUDIO)
  add_library(rondelay_audio STATIC
    ${CMAKE_CURRENT_LIST_DIR}/audio_device.cpp
    ${CMAKE_CURRENT_LIST_DIR}/audio_output.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mixer_features.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ring_reader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sdl_device.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sdl_library.cpp
    ${CMAKE_CURRENT_LIST_DIR}/thread_placement.cpp)
  target_include_directories(rondelay_audio PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(rondelay_audio PUBLIC rondelay_engine rondelay_device_stage
    rondelay_error_log Threads::Threads ${CMAKE_DL_LIBS})
  # SDL's headers only: the library itself is opened at run time (sdl_library.cpp).
  target_include_directories(rondelay_audio PUBLIC
    $<TARGET_PROPERTY:PkgConfig::SDL2,INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_options(rondelay_audio PUBLIC
    $<TARGET_PROPERTY:PkgConfig::SDL2,INTERFACE_COMPILE_OPTIONS>)
endif()
