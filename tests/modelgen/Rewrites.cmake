# The generator writes nothing where no generated file would change, so that the build compiles
# nothing again; otherwise it writes every file anew and leaves none of a type that has gone.
# usage: cmake -DMODELGEN=BINARY -DWORK=DIRECTORY -P Rewrites.cmake

file(REMOVE_RECURSE ${WORK})
set(types ${WORK}/out/Qos/generated/types)
set(old 1000000000)

macro(generate units model)
  file(WRITE ${WORK}/units.yaml "${units}\n")
  file(WRITE ${WORK}/model.yaml "${model}\n")
  execute_process(COMMAND ${MODELGEN} out units.yaml model.yaml WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE status ERROR_VARIABLE said)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the model was refused: ${said}")
  endif()
endmacro()

# Gives every generated file a time long past, which a file written anew loses.
function(age)
  file(GLOB_RECURSE all ${WORK}/out/*)
  execute_process(COMMAND touch -d @${old} ${all} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot set the files' times")
  endif()
endfunction()

function(expect_time file written)
  file(TIMESTAMP ${file} time "%s" UTC)
  if(written AND time STREQUAL old)
    message(SEND_ERROR "${file} was not written anew")
  elseif(NOT written AND NOT time STREQUAL old)
    message(SEND_ERROR "${file} was written, though nothing in it changed")
  endif()
endfunction()

set(leaf "- {entity: Leaf, doc: A leaf., attributes: [{id: 258, const: tag, type: U8}]}")
set(twig "- {entity: Twig, doc: A twig., attributes: [{id: 258, const: tag, type: U8}]}")
generate("- {unit: Unit, types: [Leaf, Twig]}" "${leaf}\n${twig}")
age()

# The same model again, with a comment that changes no file.
generate("- {unit: Unit, types: [Leaf, Twig]}" "# a comment\n${leaf}\n${twig}")
expect_time(${types}/Leaf.h FALSE)
expect_time(${types}/Twig.h FALSE)

# A file that the generator never wrote stands among its own: everything goes again, and it goes.
file(WRITE ${types}/Stray.h "")
generate("- {unit: Unit, types: [Leaf, Twig]}" "${leaf}\n${twig}")
expect_time(${types}/Leaf.h TRUE)
if(EXISTS ${types}/Stray.h)
  message(SEND_ERROR "a file that the generator did not write stayed")
endif()
age()

# A change of one type writes every file anew, and a type that has gone leaves no header.
generate("- {unit: Unit, types: [Leaf]}" "- {entity: Leaf, doc: A new leaf., attributes: [{id: 258, const: tag, type: U8}]}")
expect_time(${types}/Leaf.h TRUE)
file(READ ${types}/Leaf.h header)
string(FIND "${header}" "A new leaf." at)
if(at EQUAL -1)
  message(SEND_ERROR "Leaf.h does not hold the new model")
endif()
if(EXISTS ${types}/Twig.h)
  message(SEND_ERROR "the header of a type that has gone stayed")
endif()
