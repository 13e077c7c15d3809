# The error log has no window: the audio output and the tests use it without Qt.
add_library(rondelay_error_log STATIC ${CMAKE_CURRENT_LIST_DIR}/error_log.cpp)
target_include_directories(rondelay_error_log PUBLIC ${PROJECT_SOURCE_DIR})
