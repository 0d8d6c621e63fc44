# Playing benchmark: a game image played in the program itself for a given
# time (never run as a test).
add_executable(bench_play ${CMAKE_CURRENT_LIST_DIR}/bench_play.cpp ${CMAKE_CURRENT_LIST_DIR}/runrom/KeyPress.cpp)
target_link_libraries(bench_play PRIVATE QuintarFrontend)
