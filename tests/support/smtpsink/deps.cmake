# The SMTP sink probes its server with Qt sockets.
target_link_libraries(test_main PUBLIC Qt6::Network)
