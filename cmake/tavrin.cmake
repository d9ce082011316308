# tavrin_add_test(NAME name SOURCES ... LIBS ... [LABELS ...])
# One GoogleTest executable, registered with CTest test by test.
function(tavrin_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT TAVRIN_TESTS)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${T_NAME} PRIVATE TAVRIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(T_LABELS)
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${T_LABELS}")
  else()
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# tavrin_bundle_resources(target bundle_dir)
# Gives a plug-in bundle its Contents/Resources folder, filled with the generated editor
# artwork when the build makes it.
function(tavrin_bundle_resources target bundle_dir)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle_dir}/Contents/Resources)
  if(TARGET tavrin_artwork)
    add_dependencies(${target} tavrin_artwork)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${TAVRIN_ARTWORK_DIR}
              ${bundle_dir}/Contents/Resources)
  endif()
endfunction()

# tavrin_add_headless_check(target)
# A test that fails when the test program `target` loads a display library (X11, xcb, cairo,
# pango), directly or through another library: the framework core and the engine stay
# headless, and only kv1_utils, kv1_view, the toolkit and the hosts may bring the display in.
function(tavrin_add_headless_check target)
  if(NOT TAVRIN_TESTS)
    return()
  endif()
  add_test(NAME ${target}_links_no_display_library
    COMMAND ${CMAKE_COMMAND}
      -DBINARY=$<TARGET_FILE:${target}>
      "-DFORBIDDEN=^lib(X11|xcb|cairo|pango|gdk|gtk)"
      -P ${PROJECT_SOURCE_DIR}/cmake/check_linked_libraries.cmake)
endfunction()
