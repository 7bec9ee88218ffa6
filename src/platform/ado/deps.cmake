target_link_libraries(${name} PUBLIC Qt6::Sql)
