# Offscreen drawing of a large mesh with the page materials (needs a display:
# run under xvfb-run with Mesa, like the GL tests).
if(TARGET orlim_gl)
  orlim_add_benchmark(bench_gl_mesh_display ${CMAKE_CURRENT_SOURCE_DIR}/gl/MeshDisplayBench.cpp)
  target_link_libraries(bench_gl_mesh_display PRIVATE orlim_gl benchmark::benchmark)
endif()
