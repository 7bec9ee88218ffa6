target_link_libraries(test_main PUBLIC platform util)
