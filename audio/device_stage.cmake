# The device stage (its volume, then its tone controls), shared by the live device and the
# offline renderer.
add_library(rondelay_device_stage STATIC ${CMAKE_CURRENT_LIST_DIR}/device_stage.cpp)
target_include_directories(rondelay_device_stage PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(rondelay_device_stage PUBLIC rondelay_device_volume rondelay_tone_stage)
