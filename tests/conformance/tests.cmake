# The table of cases shared by every front end, run against the library.
add_executable(tkv_conformance_tests ${CMAKE_CURRENT_LIST_DIR}/conformance_test.cpp)
target_link_libraries(tkv_conformance_tests PRIVATE tkv_static GTest::gtest GTest::gtest_main)
target_include_directories(tkv_conformance_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(tkv_conformance_tests PRIVATE
  TKV_CONFORMANCE_CASES="${CMAKE_CURRENT_LIST_DIR}/cases.json")
# The -Wrestrict false positive of g++ 12 that the unit tests also meet.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(tkv_conformance_tests PRIVATE -Wno-restrict)
endif()
gtest_discover_tests(tkv_conformance_tests DISCOVERY_TIMEOUT 60)
