# The two-site scenario starts the real programs, enciphers A's document and posts the
# close message.
target_link_libraries(test_main PUBLIC ciphers platform)

# scripts/demo runs the same scenario through this driver (it needs the program built).
add_executable(dravik_demo ${CMAKE_CURRENT_LIST_DIR}/demo/DravikDemo.cpp)
target_link_libraries(dravik_demo PRIVATE test_main)
add_dependencies(dravik_demo Dravik)
