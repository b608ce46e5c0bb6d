# Does what a user of the installed package does, in the folder SCRATCH. WAY is FindPackage or
# PkgConfig.
cmake_minimum_required(VERSION 3.25)

set(host ${CMAKE_CURRENT_LIST_DIR}/host)
set(prefix ${SCRATCH}/prefix)

function(run)
  execute_process(COMMAND ${ARGV} COMMAND_ECHO STDOUT COMMAND_ERROR_IS_FATAL ANY)
endfunction()

function(extract_readme_program file)
  file(READ ${README} text)
  string(REGEX MATCH "```cpp\n(.*)" opened "${text}")
  if(opened STREQUAL "")
    message(FATAL_ERROR "${README} has no block of C++")
  endif()
  string(FIND "${CMAKE_MATCH_1}" "```" end)
  string(SUBSTRING "${CMAKE_MATCH_1}" 0 ${end} program)
  file(WRITE ${file} "${program}")
endfunction()

# The package must work from wherever it is moved to.
file(REMOVE_RECURSE ${SCRATCH})
unset(ENV{DESTDIR})
run(${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --prefix ${SCRATCH}/installed OUTPUT_QUIET)
file(RENAME ${SCRATCH}/installed ${prefix})

if(WAY STREQUAL FindPackage)
  extract_readme_program(${SCRATCH}/readme.cpp)
  run(${CMAKE_COMMAND} -S ${host} -B ${SCRATCH}/build -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix}
      -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_CXX_FLAGS=${FLAGS} -DREADME_PROGRAM=${SCRATCH}/readme.cpp)
  run(${CMAKE_COMMAND} --build ${SCRATCH}/build)
  run(${EMULATOR} ${SCRATCH}/build/host)
  run(${EMULATOR} ${SCRATCH}/build/readme)
else()
  set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
  execute_process(COMMAND pkg-config --cflags --libs qos OUTPUT_VARIABLE package_flags
                  COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${FLAGS} ${package_flags}")
  run(${CXX} ${host}/main.cpp -o ${SCRATCH}/host ${flags})
  run(${EMULATOR} ${SCRATCH}/host)
endif()
