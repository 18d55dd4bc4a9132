# Headless sample of the host exchange: a tool that writes a sample exchange set-up
# from analytic shapes, and one that runs the application's data path on it.
add_executable(orlim-make-sample ${CMAKE_CURRENT_SOURCE_DIR}/tools/OrlimMakeSample.cpp)
target_link_libraries(orlim-make-sample PRIVATE orlim_mesh Qt5::Core)
add_executable(orlim-exchange-run ${CMAKE_CURRENT_SOURCE_DIR}/tools/OrlimExchangeRun.cpp)
target_link_libraries(orlim-exchange-run PRIVATE orlim_app ${orlim_libs})
# The end-to-end test of the tests tree runs both tools as child processes.
if(TARGET ExchangeRunTest)
  target_compile_definitions(ExchangeRunTest PRIVATE
    ORLIM_MAKE_SAMPLE_TOOL="$<TARGET_FILE:orlim-make-sample>"
    ORLIM_EXCHANGE_RUN_TOOL="$<TARGET_FILE:orlim-exchange-run>")
  add_dependencies(ExchangeRunTest orlim-make-sample orlim-exchange-run)
endif()
