# The device's software volume stage, shared by the offline renderer and the live audio device.
add_library(rondelay_device_volume STATIC ${CMAKE_CURRENT_LIST_DIR}/device_volume.cpp)
target_include_directories(rondelay_device_volume PUBLIC ${PROJECT_SOURCE_DIR})
