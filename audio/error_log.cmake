# The error log of failed device requests: plain C++, below the audio output that writes to it.
add_library(rondelay_error_log STATIC ${CMAKE_CURRENT_LIST_DIR}/error_log.cpp)
target_include_directories(rondelay_error_log PUBLIC ${PROJECT_SOURCE_DIR})
