# The components a component's libraries link, written for the README "Depends on" check
# (cmake/check_readme_depends.cmake). A component is a folder with a README.md; its libraries
# are the targets of that folder and of its subfolders that are no component of their own, test
# folders, benchmarks (measuring programs, as tests are) and test programs left out. A linked qem_* library counts under the component that
# holds its folder; links within one component, and to a folder above or below it, do not.

# _qem_component_of(dir out): the nearest folder at or above dir (under the source tree) that
# has a README.md, relative to the source tree; empty when there is none.
function(_qem_component_of dir out)
  set(at ${dir})
  while(at MATCHES "^${PROJECT_SOURCE_DIR}/")
    if(EXISTS ${at}/README.md)
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${at})
      set(${out} ${relative} PARENT_SCOPE)
      return()
    endif()
    get_filename_component(at ${at} DIRECTORY)
  endwhile()
  set(${out} "" PARENT_SCOPE)
endfunction()

function(_qem_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    if(subdir MATCHES "/(tests|testing|fuzz|bench)(/|$)")
      continue()
    endif()
    _qem_collect_targets(${subdir} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# qem_write_component_depends(file): one line "<component> <linked component> <target>" per
# link that crosses components.
function(qem_write_component_depends file)
  _qem_collect_targets(${PROJECT_SOURCE_DIR} targets)
  get_property(test_programs GLOBAL PROPERTY qem_test_programs)
  set(lines "")
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "UTILITY" OR target MATCHES "_link_check$")
      continue()
    endif()
    if(target IN_LIST test_programs)
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    _qem_component_of(${dir} component)
    if(NOT component)
      continue()
    endif()
    qem_target_links(${target} links)
    foreach(link ${links})
      if(NOT link MATCHES "^qem_" OR NOT TARGET ${link})
        continue()
      endif()
      get_target_property(link_dir ${link} SOURCE_DIR)
      _qem_component_of(${link_dir} linked)
      if(NOT linked OR linked STREQUAL component OR component MATCHES "^${linked}/"
         OR linked MATCHES "^${component}/")
        continue()
      endif()
      string(APPEND lines "${component} ${linked} ${link}\n")
    endforeach()
  endforeach()
  file(WRITE ${file} "${lines}")
endfunction()
