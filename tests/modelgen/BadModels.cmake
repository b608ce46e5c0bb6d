# Each bad model must stop the generator with its file, line and reason, before anything is written.
# usage: cmake -DMODELGEN=BINARY -DWORK=DIRECTORY -P BadModels.cmake

# The types that the cases may use. A case declares the type Bad.
file(REMOVE_RECURSE ${WORK})
file(WRITE ${WORK}/good.yaml [[
- {enum: Side, doc: d, values: {left: 0, right: 1}}
- {number: Level, doc: d, width: U8, constants: {min: 1, max: 9}, range: [min, max], default: min}
- {struct: Pair, doc: d, fields: [{const: side, type: Side}]}
- {entity: Leaf, doc: d, attributes: [{id: 258, argument: side, type: Side}]}
- entity: Twig
  doc: d
  attributes: [{id: 258, const: tag, type: U8}, {id: 259, argument: side, type: Side}]
]])
set(types "Side, Level, Pair, Leaf, Twig, Bad")

macro(generate model)
  file(WRITE ${WORK}/units.yaml "- {unit: Unit, types: [${types}]}\n")
  file(WRITE ${WORK}/bad.yaml "${model}\n")
  execute_process(COMMAND ${MODELGEN} out units.yaml good.yaml bad.yaml WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE status ERROR_VARIABLE said ERROR_STRIP_TRAILING_WHITESPACE)
endmacro()

function(refused expected model)
  generate("${model}")
  string(FIND "${said}" "${expected}" position)
  if(NOT status EQUAL 1 OR NOT position EQUAL 0 OR EXISTS ${WORK}/out)
    message(SEND_ERROR "${model}\nexpected: ${expected}\nstatus ${status}: ${said}")
    file(REMOVE_RECURSE ${WORK}/out)
  endif()
endfunction()

# The second attribute of an entity, on line 5.
function(refused_attribute reason attribute)
  refused("bad.yaml:5: ${reason}" "- entity: Bad
  doc: d
  attributes:
    - {id: 258, const: first, type: U8}
    - {${attribute}}")
endfunction()

# A whole type, on line 2.
function(refused_type reason type)
  refused("bad.yaml:2: ${reason}" "# A comment.\n- {doc: d, ${type}}")
endfunction()

refused("bad.yaml:2: " "- enum: Bad\n  doc: d: e")
refused("bad.yaml:1: expected a list that is not empty" "enum: Bad")
refused("bad.yaml:1: 'doc' is missing" "- {enum: Bad, values: {a: 0}}")
refused("bad.yaml:4: unknown option 'widht'" "- number: Bad\n  doc: d\n  width: U8\n  widht: U8")
refused("bad.yaml:3: 'doc' is given twice" "- enum: Bad\n  doc: d\n  doc: e")
refused("units.yaml:1: unknown type 'Bad'" "- {enum: Other, doc: d, values: {a: 0}}")
refused("bad.yaml:2: Other is in no unit"
        "- {enum: Bad, doc: d, values: {a: 0}}\n- {enum: Other, doc: d, values: {b: 0}}")

refused_type("expected one of: enum, number" "record: Bad")
refused_type("Side is declared twice: also at good.yaml:1" "enum: Side, values: {a: 0}")
refused_type("'left' is declared twice: Side, at good.yaml:1, has it too"
             "enum: Bad, values: {left: 0}")
refused_type("the number of 'b' does not ascend" "enum: Bad, values: {a: 1, b: 1}")
refused_type("bad value for 'values'" "enum: Bad, values: {a: one}")
refused_type("unknown width 'U16'" "number: Bad, width: U16")
refused_type("'256' is out of the range of U8" "number: Bad, width: U8, constants: {max: 256}")
refused_type("'range' must name two constants" "number: Bad, width: U8, range: [0, 7]")
refused_type("'0' is out of the range of Bad"
             "number: Bad, width: U8, constants: {min: 1, max: 2}, range: [min, max]")
refused_type("Side cannot be the base of Bad" "number: Bad, base: Side")
refused_type("Bad contains itself" "struct: Bad, fields: [{field: a, type: Bad}]")
refused_type("a field cannot be an entity" "struct: Bad, fields: [{field: a, type: Leaf}]")
refused_type("'one' must give each constructor argument"
             "struct: Bad, fields: [{const: a, type: U8}], constants: {one: [1, 2]}")
refused_type("the hash 'bytes' cannot cover 'a'"
             "struct: Bad, hash: bytes, fields: [{const: a, type: Name}]")
refused_type("the hash 'xor' cannot cover 'a'"
             "struct: Bad, hash: xor, fields: [{const: a, type: Level}]")
refused_type("expected the id 386"
             "entity: Bad, base: Leaf, attributes: [{id: 259, scalar: a, type: U8}]")
refused_type("a directory can only create an entity that takes just a name"
             "entity: Bad, inDirectory: true, attributes: [{id: 258, scalar: a, type: U8}]")

refused_attribute("expected the id 259" "id: 260, scalar: a, type: U8")
refused_attribute("'first' is declared twice" "id: 259, scalar: first, type: U8")
refused_attribute("unknown type 'Levle'" "id: 259, scalar: a, type: Levle")
refused_attribute("unknown option 'default'" "id: 259, const: a, type: U8, default: 1")
refused_attribute("unknown option 'in bytes', perhaps the end of a text with a comma: quote the text"
                  "id: 259, scalar: size, type: U32, doc: How large, in bytes")
refused_attribute("'10' is out of the range of Level" "id: 259, scalar: a, type: Level, default: 10")
refused_attribute("'up' is out of the range of Side" "id: 259, scalar: a, type: Side, default: up")
refused_attribute("Leaf is an entity" "id: 259, scalar: a, type: Leaf")
refused_attribute("Side is no entity" "id: 259, child: a, type: Side")
refused_attribute("'transactionReads' must be from 1 to 2"
                  "id: 259, child: a, type: Leaf, transactionReads: 3")
refused_attribute("bad value for 'transactionReads'"
                  "id: 259, child: a, type: Leaf, transactionReads: twice")
refused_attribute("unknown option 'transactionReads'"
                  "id: 259, array: a, type: U8, key: U8, transactionReads: 1")
refused_attribute("a counter must be unsigned" "id: 259, counter: a, type: double")
refused_attribute("Leaf has no constant 'side'" "id: 259, children: a, type: Leaf, key: side")
refused_attribute("a child made from its key alone must take no other argument"
                  "id: 259, children: a, type: Twig, key: tag, keyAlone: true")
refused_attribute("Pair has no field 'b'" "id: 259, map: a, type: Pair, keyField: b")
refused_attribute("Pair lacks the order or the hash" "id: 259, map: a, type: U8, key: Pair")
refused_attribute("strictKey is for a map keyed by a field of its value"
                  "id: 259, map: a, type: U8, key: Side, strictKey: true")
refused_attribute("an array's key must be a U8 number that is bounded from 0"
                  "id: 259, array: a, type: U8, key: Level")

# Nothing but its own fault stopped each case.
generate("- {entity: Bad, doc: d, attributes: [{id: 258, child: leaf, type: Leaf, transactionReads: 2}]}")
if(NOT status EQUAL 0 OR NOT EXISTS ${WORK}/out/Qos/generated/types/Bad.h)
  message(SEND_ERROR "a good model was refused: ${said}")
endif()
