# How the tree is compiled and linked: warnings, debug information, the
# linker and the precompiled Qt headers. None of it changes what is built;
# ./test.sh sets the options that make a cold build on a small machine
# quick (see there).

option(VM8KP_WERROR "Treat compiler warnings as errors" OFF)
option(VM8KP_FAST_LINKER "Link with mold or lld when the machine has one" ON)
option(VM8KP_BENCHES "Build the benchmarks (bench/)" ON)

# Debug information: the build type's (empty), or "lines", only what a
# backtrace or a sanitizer report needs (file, line, function), which
# compiles and links markedly faster than full information.
set(VM8KP_DEBUG_INFO "" CACHE STRING "Debug information: empty (the build type's) or lines")
set_property(CACHE VM8KP_DEBUG_INFO PROPERTY STRINGS "" lines)

# Precompiled headers and a compiler cache do not go together (a cache
# cannot share objects compiled against a build tree's own header image):
# by default the Qt headers are precompiled only without a cache.
if(CMAKE_CXX_COMPILER_LAUNCHER)
  set(vm8kp_pch_default OFF)
else()
  set(vm8kp_pch_default ON)
endif()
option(VM8KP_PCH "Precompile the Qt headers once per floor" ${vm8kp_pch_default})

if(MSVC)
  add_compile_options(/W4 /utf-8)
  if(VM8KP_WERROR)
    add_compile_options(/WX)
  endif()
else()
  add_compile_options(-Wall -Wextra)
  if(VM8KP_WERROR)
    add_compile_options(-Werror)
  endif()
  if(VM8KP_DEBUG_INFO STREQUAL "lines")
    # After the build type's -g, so that it wins.
    add_compile_options(-g1)
  endif()
endif()

# bfd ld spends most of a test program's link on Qt's debug information;
# mold and lld do the same link several times faster.
if(VM8KP_FAST_LINKER AND NOT MSVC AND NOT APPLE)
  include(CheckLinkerFlag)
  foreach(linker mold lld)
    check_linker_flag(CXX -fuse-ld=${linker} VM8KP_HAVE_LINKER_${linker})
    if(VM8KP_HAVE_LINKER_${linker})
      add_link_options(-fuse-ld=${linker})
      message(STATUS "Linking with ${linker}")
      break()
    endif()
  endforeach()
endif()

# The precompiled Qt headers. One target per kind of program compiles its
# header image; every target of that kind reuses it (REUSE_FROM), so the
# tree compiles each image once rather than once per test program. The
# targets of one kind must be compiled with the same definitions where the
# headers look at them (Qt's QT_GUI_LIB, QT_WIDGETS_LIB): the kinds follow
# the Qt modules the floors link.
#   core        Qt Core (the board, the model, the records, the simulator)
#   widgets     Qt Widgets (the window)
#   core_test   Qt Test over the lower floors
#   widgets_test  Qt Test over the window
function(vm8kp_pch_image kind)
  if(NOT VM8KP_PCH)
    return()
  endif()
  set(target vm8kp_pch_${kind})
  add_library(${target} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch/empty.cpp)
  set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  target_link_libraries(${target} PRIVATE ${ARGN})
  set(headers ${PROJECT_SOURCE_DIR}/cmake/pch/core.h)
  if(kind MATCHES "^widgets")
    list(APPEND headers ${PROJECT_SOURCE_DIR}/cmake/pch/widgets.h)
  endif()
  if(kind MATCHES "_test$")
    list(APPEND headers ${PROJECT_SOURCE_DIR}/cmake/pch/test.h)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# Compiles target with the header image of its kind.
function(vm8kp_use_pch target kind)
  if(VM8KP_PCH)
    target_precompile_headers(${target} REUSE_FROM vm8kp_pch_${kind})
  endif()
endfunction()

# Unity builds: each floor compiles its sources a few at a time in one
# translation unit, which parses the Qt headers once per batch instead of
# once per file. Quicker from cold; an edit recompiles its whole batch.
#
# The batches are written here rather than by CMake's UNITY_BUILD, whose
# batch files include each source by its absolute path: a batch of one
# clone then never matches the same batch of another clone in the compiler
# cache. These name each source relative to the batch file, so that a fresh
# clone anywhere (with CCACHE_BASEDIR at the clone) hits the objects of an
# earlier one. Call it after every source of the target is added.
option(VM8KP_UNITY "Compile each floor's sources in batches (unity build)" OFF)
set(VM8KP_UNITY_BATCH_SIZE 8)
function(vm8kp_use_unity target)
  if(NOT VM8KP_UNITY)
    return()
  endif()
  get_target_property(target_dir ${target} SOURCE_DIR)
  set(dir ${PROJECT_BINARY_DIR}/unity/${target})
  get_target_property(sources ${target} SOURCES)
  set(batched "")
  set(batches "")
  set(content "")
  set(count 0)
  set(index 0)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${target_dir})
    file(RELATIVE_PATH relative ${dir} ${path})
    string(APPEND content "#include \"${relative}\"\n")
    list(APPEND batched ${path})
    math(EXPR count "${count} + 1")
    if(count EQUAL VM8KP_UNITY_BATCH_SIZE)
      # Written only when it changes, so that a new configure run does not
      # recompile the batch.
      file(CONFIGURE OUTPUT ${dir}/unity_${index}.cpp CONTENT "${content}")
      list(APPEND batches ${dir}/unity_${index}.cpp)
      math(EXPR index "${index} + 1")
      set(content "")
      set(count 0)
    endif()
  endforeach()
  if(count GREATER 0)
    file(CONFIGURE OUTPUT ${dir}/unity_${index}.cpp CONTENT "${content}")
    list(APPEND batches ${dir}/unity_${index}.cpp)
  endif()
  # The batched sources stay in the target (automoc still reads them) but
  # compile only through their batch.
  set_source_files_properties(${batched} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${batches})
endfunction()
