# Pick latency on a million-triangle mesh and the frame time of a shown module
# viewport against the plain surface pass (needs a display: run under xvfb-run
# with Mesa, like the GL tests).
if(TARGET orlim_gl)
  orlim_add_benchmark(bench_gl_viewport ${CMAKE_CURRENT_SOURCE_DIR}/gl/ViewportBench.cpp)
  target_link_libraries(bench_gl_viewport PRIVATE orlim_gl benchmark::benchmark)
endif()
