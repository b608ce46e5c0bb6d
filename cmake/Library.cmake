# What both shared libraries have alike.
function(qos_library target)
  set_target_properties(
    ${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
                         VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
                         INSTALL_RPATH "$ORIGIN"
                         INTERPROCEDURAL_OPTIMIZATION_RELEASE ON)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_compile_options(${target} PRIVATE -fno-semantic-interposition -fno-plt)
  # A change runs through a chain of short functions. Each starting on a cache line of its own, the
  # chain is fetched in fewer lines, and its speed shifts less with the code around it. Code
  # generated at link time takes the same rule.
  target_compile_options(${target} PRIVATE -falign-functions=64)
  target_link_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-falign-functions=64>)
  # Type objects live until the process ends, so their code is never unloaded.
  target_link_options(${target} PRIVATE LINKER:-z,nodelete LINKER:-Bsymbolic-functions)
  target_link_options(${target} PRIVATE
                      LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/exports.map)
  install(TARGETS ${target} EXPORT Qos INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endfunction()
