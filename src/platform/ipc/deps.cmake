# Instance lock and close channel: QLockFile and QLocalServer.
target_link_libraries(${name} PUBLIC Qt6::Network)
