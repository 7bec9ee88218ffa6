# SMTP through libcurl (the FTP helper finds the same package).
if(NOT TARGET PkgConfig::CURL)
  pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
endif()
target_link_libraries(${name} PUBLIC PkgConfig::CURL)
