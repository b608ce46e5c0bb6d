# Builds the generator for the build machine, free of the flags that the libraries are built with,
# and sets QOS_MODELGEN to its path.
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
