# The modules under src/ and the modules each one may use. This table is the
# one place that says which way dependencies point: every folder is built as
# its own library that sees only itself and what it is allowed to use (and,
# through their headers, what those use), so an include of a module above it
# does not compile. `./dev.sh deps` prints the graph and checks the includes
# against it.
#
# A folder missing here stops the configure step; a line whose folder does not
# exist (yet) is skipped, and so is an allowed module that does not exist.
#   "module: the modules it may use"
set(QORIN_MODULE_TABLE
  "base:"
  "update:"
  "platform:   base"
  "task:       base"
  "catalog:    base"
  "logging:    base platform"
  "projects:   base platform"
  "downloader: base platform task"
  "backend:    base platform update"
  "sources:    base catalog platform"
  "desktop:    backend base catalog downloader logging platform projects update"
  "core:       backend base catalog downloader logging platform projects sources task update"
  "cli:        backend base catalog core platform"
)

# What a module's tests may use beyond the module itself and tests/support.
# The console program's lines are checked against the desktop pane's filter:
# the one test that needs both sides of that vocabulary.
set(QORIN_TEST_USES_cli desktop)

# Sets QORIN_MODULE_NAMES (table order) and QORIN_USES_<module> for every
# line of the table, whether or not its folder exists.
macro(qorin_read_module_table)
  set(QORIN_MODULE_NAMES)
  foreach(_line IN LISTS QORIN_MODULE_TABLE)
    string(REGEX MATCH "^([a-z_]+):(.*)$" _ok "${_line}")
    if(NOT _ok)
      message(FATAL_ERROR "cmake/modules.cmake: cannot read the line \"${_line}\"")
    endif()
    set(_mod ${CMAKE_MATCH_1})
    separate_arguments(_uses UNIX_COMMAND "${CMAKE_MATCH_2}")
    list(APPEND QORIN_MODULE_NAMES ${_mod})
    set(QORIN_USES_${_mod} ${_uses})
  endforeach()
  foreach(_mod IN LISTS QORIN_MODULE_NAMES)
    foreach(_dep IN LISTS QORIN_USES_${_mod})
      if(NOT _dep IN_LIST QORIN_MODULE_NAMES)
        message(FATAL_ERROR "cmake/modules.cmake: ${_mod} uses \"${_dep}\", which has no line of its own")
      endif()
    endforeach()
  endforeach()
endmacro()
