# Builds the generator for the build machine, free of the flags that the libraries are built with,
# sets QOS_MODELGEN to its path, and gives qos_generate, which runs it.
include(ExternalProject)

set(QOS_MODELGEN ${PROJECT_BINARY_DIR}/modelgen/modelgen)
ExternalProject_Add(
  modelgen
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools/modelgen
  BINARY_DIR ${PROJECT_BINARY_DIR}/modelgen
  CMAKE_ARGS -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCMAKE_CXX_FLAGS=
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${QOS_MODELGEN}
  INSTALL_COMMAND "")

# qos_generate(TARGET DIRECTORY dir UNITS file MODEL file... OUTPUTS name... COMMENT text)
# A target that writes the types of the units into dir/Qos/generated. OUTPUTS are the files there
# that the sources include, so that they are built first. Where no file would change, the
# generator writes none, and a stamp tells when it last ran, so that an edit of the model that
# changes no file builds nothing again.
function(qos_generate target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DIRECTORY;UNITS;COMMENT" "MODEL;OUTPUTS")
  list(TRANSFORM arg_OUTPUTS PREPEND ${arg_DIRECTORY}/Qos/generated/)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    BYPRODUCTS ${arg_OUTPUTS}
    COMMAND ${QOS_MODELGEN} ${arg_DIRECTORY} ${arg_UNITS} ${arg_MODEL}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${QOS_MODELGEN} ${arg_UNITS} ${arg_MODEL}
    COMMENT ${arg_COMMENT}
    VERBATIM)
  add_custom_target(${target} DEPENDS ${stamp})
  add_dependencies(${target} modelgen)
endfunction()
