# Configures tiny scratch projects on cmake/qem_layers.cmake and expects the check's verdicts:
# a clean layering (an upward include in a tests/ folder included) configures; an upward include,
# a cycle of DEPENDS, an include of a lower folder the DEPENDS do not reach and a library that
# links one above it are refused, for a component's folder layers (and their top-level files)
# too; so is an include of a layer above the bottom one.
# Run as: cmake -Dlayers_module=<qem_layers.cmake> -Dwork_dir=<folder> -P layering_refusal.cmake
if(NOT layers_module OR NOT work_dir)
  message(FATAL_ERROR "layers_module and work_dir are required")
endif()
file(REMOVE_RECURSE ${work_dir})

set(failures "")
# scratch_case(name expected-result expected-output-regex layers-text files...): files are
# pairs of path and content under the project's folder.
function(scratch_case name expect pattern layers)
  set(project ${work_dir}/${name})
  file(WRITE ${project}/CMakeLists.txt
"cmake_minimum_required(VERSION 3.25)
project(scratch_${name} LANGUAGES NONE)
include(${layers_module})
set(folders low mid high)
${layers}
")
  set(rest ${ARGN})
  while(rest)
    list(POP_FRONT rest path content)
    file(WRITE ${project}/${path} "${content}\n")
  endwhile()
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${project} -B ${project}/build
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expect STREQUAL "pass" AND NOT result EQUAL 0)
    string(APPEND failures "${name}: refused, expected to configure:\n${out}\n")
  elseif(expect STREQUAL "fail")
    if(result EQUAL 0)
      string(APPEND failures "${name}: configured, expected the refusal\n")
    elseif(NOT out MATCHES "${pattern}")
      string(APPEND failures "${name}: refused without \"${pattern}\":\n${out}\n")
    endif()
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

set(three_layers
"qem_layer(scratch low DIRECTORY \${CMAKE_SOURCE_DIR}/low INCLUDE_PREFIX scratch FOLDERS \${folders})
qem_layer(scratch mid DIRECTORY \${CMAKE_SOURCE_DIR}/mid INCLUDE_PREFIX scratch FOLDERS \${folders} DEPENDS low some_target)
qem_layer(scratch high DIRECTORY \${CMAKE_SOURCE_DIR}/high INCLUDE_PREFIX scratch FOLDERS \${folders} DEPENDS mid)")

scratch_case(clean pass "" "${three_layers}"
  low/a.h "#pragma once"
  mid/b.cpp "#include \"scratch/low/a.h\"\n#include \"scratch/mid/b.h\""
  high/c.cpp "#include \"scratch/low/a.h\"  // through mid"
  low/tests/a_test.cpp "#include \"scratch/high/c.h\"  // tests may use what is above")

scratch_case(upward_include fail "scratch/low/a.cpp: #include \"scratch/high/c.h\" \\(not below it\\)"
  "${three_layers}"
  low/a.cpp "#include \"scratch/low/a.h\"\n#include \"scratch/high/c.h\""
  high/c.h "#pragma once")

scratch_case(cycle fail "would form a cycle"
"qem_layer(scratch low DIRECTORY \${CMAKE_SOURCE_DIR}/low INCLUDE_PREFIX scratch FOLDERS \${folders} DEPENDS high)
qem_layer(scratch high DIRECTORY \${CMAKE_SOURCE_DIR}/high INCLUDE_PREFIX scratch FOLDERS \${folders} DEPENDS low)"
  low/a.h "#pragma once")

scratch_case(undeclared_lower fail "its DEPENDS do not name"
"qem_layer(scratch low DIRECTORY \${CMAKE_SOURCE_DIR}/low INCLUDE_PREFIX scratch FOLDERS \${folders})
qem_layer(scratch mid DIRECTORY \${CMAKE_SOURCE_DIR}/mid INCLUDE_PREFIX scratch FOLDERS \${folders})
qem_layer(scratch high DIRECTORY \${CMAKE_SOURCE_DIR}/high INCLUDE_PREFIX scratch FOLDERS \${folders} DEPENDS mid)"
  high/c.cpp "#include \"scratch/low/a.h\"")

scratch_case(known_gone fail "listed as known but no longer found"
"qem_layer(scratch low DIRECTORY \${CMAKE_SOURCE_DIR}/low INCLUDE_PREFIX scratch FOLDERS \${folders}
          KNOWN low/a.cpp:high)"
  low/a.cpp "#include \"scratch/low/a.h\"")

set(two_libraries
"qem_layer(scratch low DIRECTORY \${CMAKE_SOURCE_DIR}/low INCLUDE_PREFIX scratch FOLDERS \${folders})
qem_layer(scratch high DIRECTORY \${CMAKE_SOURCE_DIR}/high INCLUDE_PREFIX scratch FOLDERS \${folders} DEPENDS low)
add_library(scratch_low INTERFACE)
add_library(scratch_high INTERFACE)
target_link_libraries(scratch_high INTERFACE scratch_low)")

scratch_case(clean_links pass "" "${two_libraries}
qem_layer_links(scratch TARGET_PREFIX scratch_)"
  low/a.h "#pragma once")

# Every include runs down, but the low library links the high one (a link-time cycle).
scratch_case(upward_link fail "scratch_low links scratch_high \\(above it\\)" "${two_libraries}
target_link_libraries(scratch_low INTERFACE scratch_high)
qem_layer_links(scratch TARGET_PREFIX scratch_)"
  low/a.h "#pragma once")

# A component's folders as layers (qem_folder_layers): a test folder deeper down may include
# upward, a product file may not, and a folder's library may not link one above it.
set(folder_layers
"qem_folder_layers(scratch DIRECTORY \${CMAKE_SOURCE_DIR} INCLUDE_PREFIX scratch
  LAYERS low \"mid: low\" \"high: mid\")
add_subdirectory(low)
add_subdirectory(high)")
scratch_case(folder_layers_clean pass "" "${folder_layers}
qem_folder_layer_links(scratch)"
  low/CMakeLists.txt "add_library(scratch_low INTERFACE)"
  high/CMakeLists.txt "add_library(scratch_high INTERFACE)\ntarget_link_libraries(scratch_high INTERFACE scratch_low)"
  high/c.cpp "#include \"scratch/low/a.h\"  // through mid"
  low/deep/tests/a_test.cpp "#include \"scratch/high/c.h\"")
scratch_case(folder_layers_upward_include fail "scratch/low/deep/a.cpp: #include \"scratch/mid/b.h\" \\(not below it\\)"
  "${folder_layers}"
  low/CMakeLists.txt ""
  high/CMakeLists.txt ""
  low/deep/a.cpp "#include \"scratch/mid/b.h\"")
scratch_case(folder_layers_upward_link fail "scratch_low \\(low\\) links scratch_high \\(high, above it\\)"
  "${folder_layers}
qem_folder_layer_links(scratch)"
  low/CMakeLists.txt "add_library(scratch_low INTERFACE)\ntarget_link_libraries(scratch_low INTERFACE scratch_high)"
  high/CMakeLists.txt "add_library(scratch_high INTERFACE)")

# The component's own top-level files as the layer ".": they may include its folders, a folder
# may not include them, and a library of the top level is checked like a folder's.
set(root_layers
"qem_folder_layers(scratch DIRECTORY \${CMAKE_SOURCE_DIR} INCLUDE_PREFIX scratch
  LAYERS low \".: low\")
add_subdirectory(low)")
scratch_case(root_layer_clean pass "" "${root_layers}
add_library(scratch_top INTERFACE)
target_link_libraries(scratch_top INTERFACE scratch_low)
qem_folder_layer_links(scratch)"
  low/CMakeLists.txt "add_library(scratch_low INTERFACE)"
  top.cpp "#include \"scratch/low/a.h\""
  low/tests/a_test.cpp "#include \"scratch/top.h\"")
scratch_case(root_layer_included_from_below fail "scratch/low/a.cpp: #include \"scratch/top.h\" \\(not below it\\)"
  "${root_layers}"
  low/CMakeLists.txt "# nothing"
  low/a.cpp "#include \"scratch/top.h\"")
scratch_case(root_layer_linked_from_below fail "scratch_low \\(low\\) links scratch_top \\(\\., above it\\)"
  "${root_layers}
add_library(scratch_top INTERFACE)
qem_folder_layer_links(scratch)"
  low/CMakeLists.txt "add_library(scratch_low INTERFACE)\ntarget_link_libraries(scratch_low INTERFACE scratch_top)")

# A layer below every other one (the platform layer) includes nothing of them, tests aside.
scratch_case(below_all pass "" "qem_refuse_includes(\${CMAKE_SOURCE_DIR}/base PREFIXES core kernel)"
  base/a.cpp "#include \"base/a.h\""
  base/tests/a_test.cpp "#include \"core/b.h\"")
scratch_case(below_all_refused fail "base/deep/a.cpp: #include \"kernel/b.h\""
  "qem_refuse_includes(\${CMAKE_SOURCE_DIR}/base PREFIXES core kernel)"
  base/deep/a.cpp "#include \"base/a.h\"\n#include \"kernel/b.h\"")

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
