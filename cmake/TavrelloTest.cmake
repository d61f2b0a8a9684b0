# tavrello_add_test(NAME target SOURCES ... LIBS ... [LABELS ...])
# One GoogleTest executable per folder; the label "core" marks tests that the
# sanitizer build runs too. Tests run with QT_QPA_PLATFORM=offscreen and
# TAVRELLO_SOURCE_DIR (the source tree) in their environment, set by the shared
# main (tests/support/TestMain.cpp) unless the caller set them.
function(tavrello_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT TARGET tavrello_test_main)
    add_library(tavrello_test_main STATIC ${CMAKE_SOURCE_DIR}/tests/support/TestMain.cpp)
    target_link_libraries(tavrello_test_main PUBLIC GTest::gtest)
    target_compile_definitions(tavrello_test_main PRIVATE TAVRELLO_SOURCE_TREE="${CMAKE_SOURCE_DIR}")
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} tavrello_test_main GTest::gtest GTest::gmock)
  target_compile_definitions(${T_NAME} PRIVATE TAVRELLO_SOURCE_TREE="${CMAKE_SOURCE_DIR}")
  # One variable only: a list would be split by gtest_discover_tests' PROPERTIES.
  gtest_discover_tests(${T_NAME}
    PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()
