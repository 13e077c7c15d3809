# The output writers: format conversion, software gain and the zero-order hold into a buffer.
add_library(rondelay_writers STATIC ${CMAKE_CURRENT_LIST_DIR}/writers.cpp)
target_include_directories(rondelay_writers PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_options(rondelay_writers PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O3>)
