# Server processes: the free-port probe is a Qt socket.
target_link_libraries(test_main PUBLIC Qt6::Network)
