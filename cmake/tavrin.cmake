# tavrin_add_test(NAME name SOURCES ... LIBS ...
#                 [INCLUDES dir...] [DEFINITIONS name=value...] [DEPENDS target...]
#                 [LABELS label...] [THREADED gtest-filter] [ENABLE_EXPORTS])
# One GoogleTest executable, registered with CTest test by test. INCLUDES are private include
# folders of the test program (an adapter's src/, for example); DEPENDS are targets the tests
# load at run time (plug-in bundles, tools). The tests that THREADED selects (a --gtest_filter
# expression: patterns separated by ":") run code on several threads at once; they get the
# label "threaded" and are the ones CI also runs under ThreadSanitizer.
#
# Each label has a target tavrin_<label>_tests that builds just the programs of its tests.
# Labels in use:
#   threaded  tests that run code on several threads at once      tavrin_threaded_tests
#   bundle    tests that load or inspect the shipped bundles        tavrin_bundle_tests
#   fuzz      the libFuzzer runs (the fuzz/ folders)                tavrin_fuzzers
add_custom_target(tavrin_threaded_tests)
add_custom_target(tavrin_bundle_tests)
function(tavrin_add_test)
  cmake_parse_arguments(T "ENABLE_EXPORTS" "NAME;THREADED"
                        "SOURCES;LIBS;INCLUDES;DEFINITIONS;DEPENDS;LABELS" ${ARGN})
  if(T_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tavrin_add_test(${T_NAME}): unknown arguments ${T_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TAVRIN_TESTS)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${T_NAME} PRIVATE TAVRIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TAVRIN_SANITIZED=$<BOOL:${TAVRIN_SANITIZED}> ${T_DEFINITIONS})
  if(T_INCLUDES)
    target_include_directories(${T_NAME} PRIVATE ${T_INCLUDES})
  endif()
  if(T_DEPENDS)
    add_dependencies(${T_NAME} ${T_DEPENDS})
  endif()
  if(T_ENABLE_EXPORTS)
    set_target_properties(${T_NAME} PROPERTIES ENABLE_EXPORTS ON)
  endif()
  set(labels ${T_LABELS})
  foreach(label IN LISTS labels)
    if(NOT TARGET tavrin_${label}_tests)
      add_custom_target(tavrin_${label}_tests)
    endif()
    add_dependencies(tavrin_${label}_tests ${T_NAME})
  endforeach()
  if(T_THREADED)
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 TEST_FILTER "${T_THREADED}"
      TEST_LIST ${T_NAME}_threaded)
    add_dependencies(tavrin_threaded_tests ${T_NAME})
    set(rest TEST_FILTER "-${T_THREADED}")
  endif()
  if(labels)
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 ${rest} PROPERTIES LABELS "${labels}")
  else()
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 ${rest})
  endif()
  if(T_THREADED)
    # gtest_discover_tests cannot hand a list of labels to its tests; the threaded ones get
    # theirs and the program's from a script that ctest reads after the discovered tests.
    set(threaded_labels ${T_LABELS} threaded)
    set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_threaded_labels.cmake)
    file(WRITE ${label_script}
      "foreach(test IN LISTS ${T_NAME}_threaded)\n"
      "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${threaded_labels}\")\n"
      "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
  endif()
endfunction()

# tavrin_add_fuzzer(NAME target TEST test-name SECONDS seconds MAX_LEN bytes SEED_BYTES bytes
#                   SOURCES ... [LIBS ...] [INCLUDES dir...] [MADE_SEEDS])
# One libFuzzer program (TAVRIN_FUZZ, which needs clang: the fuzz preset) and its CTest entry, labelled "fuzz",
# that runs it for SECONDS from the seed corpus seeds/<target> beside the calling
# CMakeLists.txt (with MADE_SEEDS also from the seeds that tavrin_add_fuzz_seeds of the same
# folder writes), keeping what it finds in corpus_<target> in the build folder. Inputs are
# at most MAX_LEN bytes, which must hold the largest seed: libFuzzer's own default (the
# largest seed, at least 4096 bytes) grows too slowly to reach whole tables and state blocks
# in a run of seconds. A second CTest entry, <test-name>_seeds (label "fuzz"), runs the
# program once on its seeds and checks that the largest holds at least SEED_BYTES bytes and
# that MAX_LEN holds it (cmake/check_fuzz_seeds.cmake). The program joins the target
# tavrin_fuzzers, which the fuzz build builds.
if(TAVRIN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TAVRIN_FUZZ needs clang (configure with CC=clang CXX=clang++)")
  endif()
  add_custom_target(tavrin_fuzzers)
endif()
function(tavrin_add_fuzzer)
  cmake_parse_arguments(F "MADE_SEEDS" "NAME;TEST;SECONDS;MAX_LEN;SEED_BYTES" "SOURCES;LIBS;INCLUDES" ${ARGN})
  if(F_UNPARSED_ARGUMENTS OR NOT F_NAME OR NOT F_TEST OR NOT F_SECONDS OR NOT F_MAX_LEN OR NOT F_SEED_BYTES
     OR NOT F_SOURCES)
    message(FATAL_ERROR "tavrin_add_fuzzer(${F_NAME}): needs NAME, TEST, SECONDS, MAX_LEN, SEED_BYTES and SOURCES; "
      "unknown arguments: ${F_UNPARSED_ARGUMENTS}")
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  if(F_INCLUDES)
    target_include_directories(${F_NAME} PRIVATE ${F_INCLUDES})
  endif()
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/corpus_${F_NAME})
  file(MAKE_DIRECTORY ${corpus})
  set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/seeds/${F_NAME})
  if(F_MADE_SEEDS)
    list(APPEND seeds ${CMAKE_CURRENT_BINARY_DIR}/made_seeds/${F_NAME})
  endif()
  add_test(NAME ${F_TEST}
    COMMAND ${F_NAME} -max_total_time=${F_SECONDS} -timeout=10 -rss_limit_mb=2048 -max_len=${F_MAX_LEN}
      ${corpus} ${seeds})
  set_tests_properties(${F_TEST} PROPERTIES LABELS fuzz)
  add_test(NAME ${F_TEST}_seeds
    COMMAND ${CMAKE_COMMAND} -DFUZZER=$<TARGET_FILE:${F_NAME}> -DMAX_LEN=${F_MAX_LEN} -DSEED_BYTES=${F_SEED_BYTES}
      "-DSEEDS=${seeds}" -P ${PROJECT_SOURCE_DIR}/cmake/check_fuzz_seeds.cmake)
  set_tests_properties(${F_TEST}_seeds PROPERTIES LABELS fuzz)
  add_dependencies(tavrin_fuzzers ${F_NAME})
endfunction()

# tavrin_add_fuzz_seeds(NAME program SOURCES ... [LIBS ...] [INCLUDES dir...] [ARGS ...]
#                       [AFTER target...])
# A program of the product's own code that writes seeds of real size (whole tables, state
# blocks, presets) for the fuzzers of the calling folder into made_seeds/<fuzzer>/ in the
# build folder: `program <made_seeds folder> ARGS...`. It runs when the fuzz targets are built
# and again whenever it changes, so the seeds follow the formats; AFTER names the targets
# (<program>_run of another folder) whose seeds it reads.
function(tavrin_add_fuzz_seeds)
  cmake_parse_arguments(S "" "NAME" "SOURCES;LIBS;INCLUDES;ARGS;AFTER" ${ARGN})
  if(S_UNPARSED_ARGUMENTS OR NOT S_NAME OR NOT S_SOURCES)
    message(FATAL_ERROR "tavrin_add_fuzz_seeds(${S_NAME}): needs NAME and SOURCES; "
      "unknown arguments: ${S_UNPARSED_ARGUMENTS}")
  endif()
  add_executable(${S_NAME} ${S_SOURCES})
  target_link_libraries(${S_NAME} PRIVATE ${S_LIBS})
  if(S_INCLUDES)
    target_include_directories(${S_NAME} PRIVATE ${S_INCLUDES})
  endif()
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/made_seeds)
  add_custom_command(OUTPUT ${folder}.stamp
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${folder}
    COMMAND ${S_NAME} ${folder} ${S_ARGS}
    COMMAND ${CMAKE_COMMAND} -E touch ${folder}.stamp
    DEPENDS ${S_NAME}
    COMMENT "Writing the seeds of ${CMAKE_CURRENT_SOURCE_DIR}"
    VERBATIM)
  add_custom_target(${S_NAME}_run DEPENDS ${folder}.stamp)
  if(S_AFTER)
    add_dependencies(${S_NAME}_run ${S_AFTER})
  endif()
  add_dependencies(tavrin_fuzzers ${S_NAME}_run)
endfunction()

# tavrin_plugin_link(target exports_map)
# How a plug-in binary is linked. Only the entry points named in exports_map leave it, and it
# resolves everything it defines inside itself. Outside the sanitizer builds it carries its
# own C++ runtime (libstdc++, libgcc; {fmt} is used header-only), so it loads on machines and
# in hosts with an older or a different runtime; the symbols of the runtime archives (and of
# libsodium's) stay hidden (--exclude-libs), so two bundles or a host never bind to each
# other's. Not ALL archives: the entry points themselves come from our own archives. The
# display libraries (xcb, cairo, pango, glib) and glibc stay shared. Unused sections are
# dropped (--gc-sections), and with them the runtime's references to glibc functions the
# bundle never calls, which would otherwise raise the glibc it needs. Sanitizer builds keep
# the shared runtime, whose allocation and exception functions the sanitizers intercept.
set(TAVRIN_HIDDEN_ARCHIVES libstdc++.a libsupc++.a libgcc.a libgcc_eh.a libsodium.a)
function(tavrin_plugin_link target exports_map)
  string(REPLACE ";" ":" hidden "${TAVRIN_HIDDEN_ARCHIVES}")
  target_link_options(${target} PRIVATE
    "-Wl,--version-script=${exports_map}"
    "-Wl,--exclude-libs,${hidden}"
    "-Wl,--gc-sections"
    "-Wl,--no-undefined")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${exports_map})
  if(NOT TAVRIN_SANITIZED)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()

# tavrin_check_glibc_floor(target)
# A test (label "bundle") that the bundle's binary loads with glibc 2.35, the README's floor,
# also with the C++ runtime it carries. Sanitizer builds keep the shared runtime and are not
# checked.
function(tavrin_check_glibc_floor target)
  if(TAVRIN_TESTS AND NOT TAVRIN_SANITIZED)
    add_test(NAME ${target}_needs_glibc_2_35_at_most
      COMMAND ${CMAKE_COMMAND} -DBINARY=$<TARGET_FILE:${target}> -DHIGHEST=2.35
        -P ${PROJECT_SOURCE_DIR}/hosts/check_glibc_versions.cmake)
    set_tests_properties(${target}_needs_glibc_2_35_at_most PROPERTIES LABELS bundle)
  endif()
endfunction()

# tavrin_bundle_resources(target bundle_dir)
# Gives a plug-in bundle its Contents/Resources folder, filled with the generated editor
# artwork (resources/).
function(tavrin_bundle_resources target bundle_dir)
  add_dependencies(${target} tavrin_artwork)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle_dir}/Contents/Resources
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${TAVRIN_ARTWORK_DIR}
            ${bundle_dir}/Contents/Resources)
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
