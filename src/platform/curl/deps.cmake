# libcurl, for the FTP and SMTP clients.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
target_link_libraries(${name} PUBLIC PkgConfig::CURL)
