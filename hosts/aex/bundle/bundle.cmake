# tavrinpremiereae.plugin/Contents/Linux-x86-64/tavrinpremiereae.so, Contents/Resources.
set(TAVRIN_AEX_BUNDLE ${PROJECT_BINARY_DIR}/tavrinpremiereae.plugin)

add_library(tavrinpremiereae MODULE
  ${CMAKE_CURRENT_SOURCE_DIR}/bundle/entry_point.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bundle/product.cpp)
target_link_libraries(tavrinpremiereae PRIVATE kv1_aex kv1_engine)
set_target_properties(tavrinpremiereae PROPERTIES
  PREFIX ""
  SUFFIX ".so"
  LIBRARY_OUTPUT_DIRECTORY ${TAVRIN_AEX_BUNDLE}/Contents/Linux-x86-64
  LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bundle/exports.map)
# Only the entry points leave the bundle; the factory sits in the engine's archive and is
# pulled in by name.
target_link_options(tavrinpremiereae PRIVATE
  -Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/bundle/exports.map
  -Wl,--undefined=create_ccomponent
  -Wl,--no-undefined)

add_custom_command(TARGET tavrinpremiereae POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TAVRIN_AEX_BUNDLE}/Contents/Resources)
if(TARGET tavrin_artwork)
  add_dependencies(tavrinpremiereae tavrin_artwork)
  add_custom_command(TARGET tavrinpremiereae POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${TAVRIN_ARTWORK_DIR}
            ${TAVRIN_AEX_BUNDLE}/Contents/Resources)
endif()
