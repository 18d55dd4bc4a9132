# Ceres Solver is the peer of bench_jacobian; the application never links it.
find_package(Ceres REQUIRED)
target_link_libraries(bench_jacobian PRIVATE Ceres::ceres)
target_include_directories(bench_jacobian PRIVATE ${PROJECT_SOURCE_DIR})
