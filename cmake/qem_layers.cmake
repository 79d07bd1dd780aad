# Layered folders: a set of folders under one include prefix (core/<folder>, kernel/<layer>) where
# each folder may use only the folders declared before it. Checked when the build is configured:
#   - a DEPENDS entry must name a folder of the set declared before (so the folders form no
#     cycle: the order of declaration is the layer order);
#   - every #include "<prefix>/<folder>/..." in the folder's own sources and headers (its tests/
#     excluded) must name the folder itself or one it reaches through DEPENDS; an include of a
#     folder above it, or of a lower one it does not declare, fails the configuration;
#   - once the folders' libraries exist (qem_layer_links), no library links the library of a
#     folder its DEPENDS do not reach: a link that runs up would tie the layers into a cycle
#     even where every include runs down.
# Used by core's qem_core_library, the kernel's layers and the components' folder layers
# (qem_folder_layers); tests/layering configures a scratch project with a bad include to show the
# refusal.

# qem_layer(<set> <folder> DIRECTORY <dir> INCLUDE_PREFIX <prefix> FOLDERS <all folders of the set>
#           [DEPENDS <folder-or-target> ...] [KNOWN <file>:<folder> ...])
# Declares <folder> of <set>; DEPENDS entries that are not among FOLDERS are ignored here
# (targets such as qem_platform_os). Sets <folder>_layer_depends in the caller's scope to the
# folders of the set among DEPENDS. KNOWN names upward includes that are still to be taken out
# (<folder>/<file>:<included folder>, entries of other folders ignored); each must still be
# found, so a fixed one leaves the list.
function(qem_layer set folder)
  cmake_parse_arguments(ARG "" "DIRECTORY;INCLUDE_PREFIX" "DEPENDS;FOLDERS;KNOWN" ${ARGN})
  if(NOT ARG_DIRECTORY OR NOT ARG_INCLUDE_PREFIX OR NOT ARG_FOLDERS)
    message(FATAL_ERROR "qem_layer(${set} ${folder}): DIRECTORY, INCLUDE_PREFIX and FOLDERS are required")
  endif()
  get_property(declared GLOBAL PROPERTY qem_layers_${set})
  if(folder IN_LIST declared)
    message(FATAL_ERROR "${ARG_INCLUDE_PREFIX}/${folder} is declared twice")
  endif()
  set(all ${ARG_FOLDERS})

  set(direct)
  set(reach)
  foreach(dependency ${ARG_DEPENDS})
    if(dependency IN_LIST declared)
      list(APPEND direct ${dependency})
      get_property(below GLOBAL PROPERTY qem_layers_${set}_reach_${dependency})
      list(APPEND reach ${dependency} ${below})
    elseif(dependency IN_LIST all OR dependency STREQUAL folder)
      message(FATAL_ERROR "${ARG_INCLUDE_PREFIX}/${folder} depends on ${ARG_INCLUDE_PREFIX}/${dependency}, "
                          "which is not declared before it: the folders would form a cycle")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES reach)
  set_property(GLOBAL PROPERTY qem_layers_${set}_reach_${folder} "${reach}")
  set_property(GLOBAL APPEND PROPERTY qem_layers_${set} ${folder})
  set(${folder}_layer_depends "${direct}" PARENT_SCOPE)

  # The includes of the folder's own files (not its tests); the layer "." is the files at the
  # top of the component, outside its folders.
  if(folder STREQUAL ".")
    file(GLOB sources LIST_DIRECTORIES false RELATIVE ${ARG_DIRECTORY}
         ${ARG_DIRECTORY}/*.h ${ARG_DIRECTORY}/*.cpp ${ARG_DIRECTORY}/*.c)
  else()
    file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE ${ARG_DIRECTORY}
         ${ARG_DIRECTORY}/*.h ${ARG_DIRECTORY}/*.cpp ${ARG_DIRECTORY}/*.c)
  endif()
  set(failures "")
  set(known_seen)
  foreach(source ${sources})
    if(source MATCHES "(^|/)tests/")
      continue()
    endif()
    file(STRINGS ${ARG_DIRECTORY}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"${ARG_INCLUDE_PREFIX}/")
    foreach(line IN LISTS includes)
      if(line MATCHES "\"${ARG_INCLUDE_PREFIX}/([A-Za-z0-9_]+)/")
        set(target_folder ${CMAKE_MATCH_1})
      elseif(line MATCHES "\"${ARG_INCLUDE_PREFIX}/[^/\"]+\"" AND "." IN_LIST all)
        set(target_folder ".")
      else()
        continue()
      endif()
      if(target_folder STREQUAL folder OR target_folder IN_LIST reach)
        continue()
      endif()
      if("${folder}/${source}:${target_folder}" IN_LIST ARG_KNOWN)
        list(APPEND known_seen "${folder}/${source}:${target_folder}")
        continue()
      endif()
      if(target_folder IN_LIST declared)
        set(why "a folder below it that its DEPENDS do not name")
      else()
        set(why "not below it")
      endif()
      string(STRIP "${line}" line)
      string(APPEND failures "  ${ARG_INCLUDE_PREFIX}/${folder}/${source}: ${line} (${why})\n")
    endforeach()
  endforeach()
  foreach(entry ${ARG_KNOWN})
    if(entry MATCHES "^${folder}/" AND NOT entry IN_LIST known_seen)
      string(APPEND failures "  ${ARG_INCLUDE_PREFIX}/${entry} is listed as known but no longer found\n")
    endif()
  endforeach()
  if(failures)
    message(FATAL_ERROR "${ARG_INCLUDE_PREFIX}/${folder} includes upward or undeclared:\n${failures}")
  endif()
endfunction()

# qem_refuse_includes(<dir> PREFIXES <prefix> ...): the files under <dir> (tests/ folders
# excluded) include nothing under any of the prefixes: a layer below all of them (the platform
# layer under core, kernel and modules) fails the configuration on such an include.
function(qem_refuse_includes dir)
  cmake_parse_arguments(ARG "" "" "PREFIXES" ${ARGN})
  list(JOIN ARG_PREFIXES "|" alternatives)
  file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE ${dir} ${dir}/*.h ${dir}/*.cpp ${dir}/*.c)
  get_filename_component(name ${dir} NAME)
  set(failures "")
  foreach(source ${sources})
    if(source MATCHES "(^|/)tests/")
      continue()
    endif()
    file(STRINGS ${dir}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"(${alternatives})/")
    foreach(line IN LISTS includes)
      string(STRIP "${line}" line)
      string(APPEND failures "  ${name}/${source}: ${line}\n")
    endforeach()
  endforeach()
  if(failures)
    message(FATAL_ERROR "${name} includes a layer above it:\n${failures}")
  endif()
endfunction()

# qem_target_links(<target> <out>): the libraries a target links, its own and its interface's,
# a wrapper such as $<LINK_ONLY:x> read as x.
function(qem_target_links target out)
  get_target_property(type ${target} TYPE)
  set(links)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(direct)
      list(APPEND links ${direct})
    endif()
  endif()
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  if(interface)
    list(APPEND links ${interface})
  endif()
  list(TRANSFORM links REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1")
  set(${out} ${links} PARENT_SCOPE)
endfunction()

# qem_layer_links(<set> TARGET_PREFIX <prefix> [SUFFIXES <suffix> ...]): after every folder of
# <set> has its libraries <prefix><folder> (and <prefix><folder><suffix> for each suffix),
# refuses a library whose links (public, private or interface only) name the library of a folder
# of the set that it does not reach through its DEPENDS.
function(qem_layer_links set)
  cmake_parse_arguments(ARG "" "TARGET_PREFIX" "SUFFIXES" ${ARGN})
  if(NOT ARG_TARGET_PREFIX)
    message(FATAL_ERROR "qem_layer_links(${set}): TARGET_PREFIX is required")
  endif()
  get_property(declared GLOBAL PROPERTY qem_layers_${set})
  # The libraries of each folder.
  foreach(folder ${declared})
    set(libraries_${folder} ${ARG_TARGET_PREFIX}${folder})
    foreach(suffix ${ARG_SUFFIXES})
      list(APPEND libraries_${folder} ${ARG_TARGET_PREFIX}${folder}${suffix})
    endforeach()
  endforeach()
  set(failures "")
  foreach(folder ${declared})
    get_property(reach GLOBAL PROPERTY qem_layers_${set}_reach_${folder})
    list(FIND declared ${folder} position)
    foreach(target ${libraries_${folder}})
      if(NOT TARGET ${target})
        continue()
      endif()
      qem_target_links(${target} links)
      foreach(link IN LISTS links)
        foreach(other ${declared})
          if(other STREQUAL folder OR other IN_LIST reach)
            continue()
          endif()
          if(link IN_LIST libraries_${other})
            list(FIND declared ${other} other_position)
            if(other_position GREATER position)
              set(why "above it")
            else()
              set(why "below it, but not among its DEPENDS")
            endif()
            string(APPEND failures "  ${target} links ${link} (${why})\n")
          endif()
        endforeach()
      endforeach()
    endforeach()
  endforeach()
  if(failures)
    message(FATAL_ERROR "libraries of ${set} link upward or undeclared:\n${failures}")
  endif()
endfunction()

# qem_folder_layers(<set> DIRECTORY <dir> INCLUDE_PREFIX <prefix> LAYERS <layer> ...): a
# component's folders as layers, lowest first; each <layer> is "<folder>" or
# "<folder>: <folder below> ...", the folders it may include (and reach through theirs); the
# folder "." is the component's top-level files and the targets its own CMake file defines. Declared
# before the folders are added, so a bad include fails the configuration first; after them,
# qem_folder_layer_links(<set>) checks what the folders' libraries link.
function(qem_folder_layers set)
  cmake_parse_arguments(ARG "" "DIRECTORY;INCLUDE_PREFIX" "LAYERS" ${ARGN})
  set(folders)
  foreach(layer IN LISTS ARG_LAYERS)
    string(REGEX REPLACE ":.*" "" folder "${layer}")
    string(STRIP "${folder}" folder)
    list(APPEND folders ${folder})
  endforeach()
  foreach(layer IN LISTS ARG_LAYERS)
    string(REGEX REPLACE ":.*" "" folder "${layer}")
    string(STRIP "${folder}" folder)
    set(depends)
    if(layer MATCHES ":(.*)$")
      string(STRIP "${CMAKE_MATCH_1}" depends)
      string(REGEX REPLACE "[ \t]+" ";" depends "${depends}")
    endif()
    qem_layer(${set} ${folder} DIRECTORY ${ARG_DIRECTORY}/${folder} INCLUDE_PREFIX ${ARG_INCLUDE_PREFIX}
              FOLDERS ${folders} DEPENDS ${depends})
  endforeach()
  set_property(GLOBAL PROPERTY qem_layers_${set}_directory ${ARG_DIRECTORY})
endfunction()

function(_qem_layer_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    if(subdir MATCHES "/tests$")
      continue()
    endif()
    _qem_layer_targets(${subdir} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# An empty program: a folder library's link check brings its own objects.
set(qem_folder_link_check_source ${CMAKE_BINARY_DIR}/qem_folder_link_check.c)
file(CONFIGURE OUTPUT ${qem_folder_link_check_source} CONTENT
"/* Generated: the link check of a layered folder's library links its whole archive. */
__attribute__((weak)) int main(void) { return 0; }
")

# qem_folder_layer_links(<set>): after the folders of qem_folder_layers(<set>) are added, refuses
# a library or program of a folder that links one of a folder its layers do not reach (a link
# that runs up ties the layers into a cycle even where every include runs down), and gives each
# static library of a folder its link check: a program linking the whole archive and what it
# links, so a symbol taken from a folder above (or never defined) fails the build. The
# folder's programs and shared libraries are linked whole already.
function(qem_folder_layer_links set)
  get_property(declared GLOBAL PROPERTY qem_layers_${set})
  get_property(dir GLOBAL PROPERTY qem_layers_${set}_directory)
  _qem_layer_targets(${dir} targets)
  foreach(target ${targets})
    get_target_property(source_dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH relative ${dir} ${source_dir})
    string(REGEX REPLACE "/.*" "" folder "${relative}")
    if(folder STREQUAL "")
      set(folder ".")
    endif()
    if(folder IN_LIST declared)
      list(APPEND targets_${folder} ${target})
      set(folder_of_${target} ${folder})
    endif()
  endforeach()
  set(failures "")
  foreach(folder ${declared})
    get_property(reach GLOBAL PROPERTY qem_layers_${set}_reach_${folder})
    list(FIND declared ${folder} position)
    foreach(target ${targets_${folder}})
      qem_target_links(${target} links)
      foreach(link IN LISTS links)
        if(NOT DEFINED folder_of_${link})
          continue()
        endif()
        set(other ${folder_of_${link}})
        if(other STREQUAL folder OR other IN_LIST reach)
          continue()
        endif()
        list(FIND declared ${other} other_position)
        if(other_position GREATER position)
          set(why "above it")
        else()
          set(why "below it, but not among its layers")
        endif()
        string(APPEND failures "  ${target} (${folder}) links ${link} (${other}, ${why})\n")
      endforeach()
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "STATIC_LIBRARY")
        add_executable(${target}_link_check ${qem_folder_link_check_source})
        target_link_libraries(${target}_link_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
        set_target_properties(${target}_link_check PROPERTIES
          RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/folder_link_checks/${set})
      endif()
    endforeach()
  endforeach()
  if(failures)
    message(FATAL_ERROR "libraries of ${set} link upward or undeclared:\n${failures}")
  endif()
endfunction()
