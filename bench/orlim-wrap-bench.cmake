# Headless wrapping harness: runs the wrapping worker on its own thread, as the
# wrapping page does, and reports where the time goes.
add_executable(orlim-wrap-bench ${CMAKE_CURRENT_SOURCE_DIR}/tools/OrlimWrapBench.cpp)
target_link_libraries(orlim-wrap-bench PRIVATE ${orlim_libs})
