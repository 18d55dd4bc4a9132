# Texture projection of a 500k-triangle scan with a 4096 x 4096 texture onto a
# 4096 x 4096 base layout, on 1, 2, 3 and all the processors the benchmark may use.
if(TARGET orlim_modules_texture)
  orlim_add_benchmark(bench_texture_projection ${CMAKE_CURRENT_SOURCE_DIR}/texture/TextureProjectionBench.cpp)
  target_link_libraries(bench_texture_projection PRIVATE orlim_modules_texture benchmark::benchmark)
endif()
