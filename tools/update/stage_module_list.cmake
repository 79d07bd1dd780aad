# Writes the module list the update check hashes (MMVHASH): one line "file=version" per module
# library of the stage, sorted, so the same module set of the same version gives the same hash.
# cmake -DSTAGE=<stage folder> -DVERSION=<file version> -DLIST=<file name> -P stage_module_list.cmake
file(GLOB modules RELATIVE ${STAGE} ${STAGE}/*.so)
list(SORT modules)
set(text "")
foreach(module ${modules})
  string(APPEND text "${module}=${VERSION}\r\n")
endforeach()
# Written only when it changed: the stage's signatures and the installation keep their times.
set(target ${STAGE}/${LIST})
set(old "")
if(EXISTS ${target})
  file(READ ${target} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${target}.new "${text}")
  file(RENAME ${target}.new ${target})
endif()
