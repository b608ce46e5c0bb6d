# Does what a user of the installed package does, in the folder SCRATCH. WAY is FindPackage,
# PkgConfig, or Headers, which compiles the headers with each of COMPILERS.
cmake_minimum_required(VERSION 3.25)

set(host ${CMAKE_CURRENT_LIST_DIR}/host)
set(prefix ${SCRATCH}/prefix)

function(run)
  execute_process(COMMAND ${ARGV} COMMAND_ECHO STDOUT COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# Writes the README's blocks of C++ to the files given, in their order.
function(extract_readme_programs)
  file(READ ${README} text)
  foreach(file ${ARGV})
    string(REGEX MATCH "```cpp\n(.*)" opened "${text}")
    if(opened STREQUAL "")
      message(FATAL_ERROR "${README} has no block of C++ for ${file}")
    endif()
    string(FIND "${CMAKE_MATCH_1}" "```" end)
    string(SUBSTRING "${CMAKE_MATCH_1}" 0 ${end} program)
    file(WRITE ${file} "${program}")
    math(EXPR end "${end} + 3")
    string(SUBSTRING "${CMAKE_MATCH_1}" ${end} -1 text)
  endforeach()
endfunction()

# The chief headers and the link's refuse an older standard in one line that names the one they
# need, and the build stops there: the host's own use of the model adds no more errors.
function(expect_old_standard_refused compiler)
  foreach(header Kiv/Kiv.h Kiv/Link.h Qos/QosTypes.h Qos/QosStatus.h Qos/Qos.h)
    file(WRITE ${SCRATCH}/old.cpp "#include <${header}>\nKiv::String8 const text(\"cos\");\n")
    execute_process(COMMAND ${compiler} -std=c++17 -fsyntax-only -I${prefix}/include
                            ${SCRATCH}/old.cpp RESULT_VARIABLE status OUTPUT_VARIABLE output
                    ERROR_VARIABLE output)
    string(REGEX MATCHALL "[^\n]*error:[^\n]*" errors "${output}")
    list(LENGTH errors count)
    set(refusal "Qos needs C\\+\\+20 or later: compile with -std=c\\+\\+20 or newer")
    if(status EQUAL 0 OR NOT count EQUAL 1 OR NOT errors MATCHES "${refusal}")
      message(SEND_ERROR "${compiler} -std=c++17 on ${header} gave:\n${output}")
    endif()
  endforeach()
endfunction()

# Each library is a file named for its full version, with links for the major version, which the
# host records, and the bare name, which the linker finds.
function(expect_versioned_libraries program)
  string(REGEX MATCH "^[0-9]+" major ${VERSION})
  execute_process(COMMAND ${READELF} -d ${program} OUTPUT_VARIABLE needs COMMAND_ERROR_IS_FATAL ANY)
  foreach(name Qos QosPlatform)
    set(library lib${name}.so)
    set(files)
    foreach(file ${library} ${library}.${major} ${library}.${VERSION})
      set(target "a file")
      if(IS_SYMLINK ${prefix}/${LIBDIR}/${file})
        file(READ_SYMLINK ${prefix}/${LIBDIR}/${file} target)
      elseif(NOT EXISTS ${prefix}/${LIBDIR}/${file})
        set(target "nothing")
      endif()
      list(APPEND files "${file} -> ${target}")
    endforeach()
    set(expected "${library} -> ${library}.${major}" "${library}.${major} -> ${library}.${VERSION}"
                 "${library}.${VERSION} -> a file")
    if(NOT files STREQUAL expected)
      message(SEND_ERROR "The installed ${library}: ${files}")
    endif()
    execute_process(COMMAND ${READELF} -d ${prefix}/${LIBDIR}/${library}.${major}
                    OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
    if(NOT dynamic MATCHES "soname: \\[lib${name}\\.so\\.${major}\\]")
      message(SEND_ERROR "${library}.${major} does not name itself so:\n${dynamic}")
    endif()
    if(NOT needs MATCHES "Shared library: \\[lib${name}\\.so\\.${major}\\]")
      message(SEND_ERROR "${program} does not need lib${name}.so.${major}:\n${needs}")
    endif()
  endforeach()
  # Where the libraries are is for the host to say, not the package.
  if(needs MATCHES "RPATH|RUNPATH")
    message(SEND_ERROR "${program} has a search path for libraries:\n${needs}")
  endif()
endfunction()

# The package must work from wherever it is moved to.
file(REMOVE_RECURSE ${SCRATCH})
unset(ENV{DESTDIR})
run(${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --prefix ${SCRATCH}/installed OUTPUT_QUIET)
file(RENAME ${SCRATCH}/installed ${prefix})

if(WAY STREQUAL FindPackage)
  extract_readme_programs(${SCRATCH}/readme.cpp ${SCRATCH}/reflect.cpp)
  run(${CMAKE_COMMAND} -S ${host} -B ${SCRATCH}/build -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix}
      -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_CXX_FLAGS=${FLAGS} -DREADME_PROGRAM=${SCRATCH}/readme.cpp
      -DREADME_REFLECT_PROGRAM=${SCRATCH}/reflect.cpp -DEXPECTED_VERSION=${VERSION})
  run(${CMAKE_COMMAND} --build ${SCRATCH}/build)
  run(${EMULATOR} ${SCRATCH}/build/host)
  run(${EMULATOR} ${SCRATCH}/build/readme)
  # What the README's reflection by name prints, the errors' texts included.
  execute_process(COMMAND ${EMULATOR} ${SCRATCH}/build/reflect OUTPUT_VARIABLE printed
                  COMMAND_ERROR_IS_FATAL ANY)
  string(CONCAT expected "defaultCos is 5\n" "trustMode is 'dscp'\n" "Ethernet3/1 trusts dscp\n"
                "A wrong name: IntfConfig has no attribute defaultCoss\n" "A wrong type: Dscp\n"
                "Out of range: Cos::value < Cos::min or > Cos::invalid not allowed\n")
  if(NOT printed STREQUAL expected)
    message(SEND_ERROR "The README's reflection printed:\n${printed}")
  endif()
elseif(WAY STREQUAL Headers)
  if(COMPILERS MATCHES "NOTFOUND")
    message(FATAL_ERROR "The headers are checked with GCC and Clang, and one is missing: ${COMPILERS}")
  endif()
  foreach(compiler ${COMPILERS})
    get_filename_component(name ${compiler} NAME)
    run(${CMAKE_COMMAND} -S ${host}/../headers -B ${SCRATCH}/${name} -G ${GENERATOR}
        -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${compiler} OUTPUT_QUIET)
    run(${CMAKE_COMMAND} --build ${SCRATCH}/${name})
    expect_old_standard_refused(${compiler})
  endforeach()
else()
  set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
  execute_process(COMMAND pkg-config --cflags --libs qos OUTPUT_VARIABLE package_flags
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND pkg-config --modversion qos OUTPUT_VARIABLE package_version
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  # The host chooses a standard newer than the one that the package needs, and keeps it.
  separate_arguments(flags UNIX_COMMAND
                     "-std=c++23 -DHOST_STANDARD_AFTER_CXX20 ${FLAGS} ${package_flags}")
  list(APPEND flags "-DPACKAGE_VERSION=\"${package_version}\""
       "-DEXPECTED_VERSION=\"${VERSION}\"")
  run(${CXX} ${host}/main.cpp -o ${SCRATCH}/host ${flags})
  expect_versioned_libraries(${SCRATCH}/host)
  set(ENV{LD_LIBRARY_PATH} ${prefix}/${LIBDIR})
  run(${EMULATOR} ${SCRATCH}/host)
endif()
