# The FTP test server is checked for a greeting through a socket.
target_link_libraries(test_main PUBLIC Qt6::Network)
